/*
 * Lists the sticker sets the user owns and runs the dialogue that creates a new one. The
 * constructor builds a stack of spinner, empty text and list, then starts load, which stores the
 * sets and lets showSets fill the model and choose the page. A tapped row and a finished creation
 * both go through openSet, which waits for the editor to close and loads again. These steps are
 * coroutines that can outlive the widget, so after waiting they check that the screen is still
 * shown before touching its members.
 */
#include "app/features/stickers/my_sticker_packs_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/stickers/owned_sticker_set_screen.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stickers/sticker_image.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/features/stickers/sticker_screen_parts.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/features/stickers/sticker_set_tile_delegate.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kCover = 44;

// The list of sets, with room under its last row for the button floating over it.
class PackList final : public QListView {
 public:
  explicit PackList(QWidget* parent) : QListView(parent) {
    // One button height plus a margin above and below it is kept free at the bottom, so the button
    // does not cover the last row when scrolled to the end.
    setViewportMargins(0, 0, 0, StickerFab::kHeight + 2 * StickerFab::kMargin);
  }
};

}  // namespace

MyStickerPacksScreen::MyStickerPacksScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("my_sticker_packs_screen"));
  // Read once and kept: load and create both send through this account for the life of the screen.
  account_ = container_.read(accountProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);

  body_ = new QStackedWidget(this);
  spinner_ = addSpinnerPage(body_);
  empty_ = newEmptyText(QStringLiteral("empty"), body_);
  body_->addWidget(empty_);
  list_ = new PackList(body_);
  list_->setObjectName(QStringLiteral("sets"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  // Lets the view measure one row and use that size for the rest, so the rows must keep equal
  // heights.
  list_->setUniformItemSizes(true);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  model_ = new StickerSetListModel(*container_.read(clockProvider), list_);
  list_->setModel(model_);
  auto* pictures = new StickerPictures(container_, list_->viewport(), list_);
  list_->setItemDelegate(new StickerSetTileDelegate(model_, pictures, kCover, list_));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // The model may have no set for the row, and then the tap does nothing.
    const SetPtr set = model_->setAt(index.row());
    if (set) spawn(openSet(set->id), "own sticker set");
  });
  body_->addWidget(list_);
  body_->setCurrentWidget(spinner_);
  column->addWidget(body_, 1);

  fab_ = new StickerFab(stickers_glyphs::kAdd, this);
  fab_->setObjectName(QStringLiteral("new_pack"));
  connect(fab_, &QAbstractButton::clicked, this, [this] { spawn(create(), "new sticker pack"); });

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"sticker_packs_mine"));
    empty_->setText(strings.t(u"sticker_packs_empty"));
    fab_->setLabel(strings.t(u"sticker_pack_new"));
    // The cast relies on the delegate installed above; installing another type would break it here
    // and in the theme callback.
    static_cast<StickerSetTileDelegate*>(list_->itemDelegate())->forgetAll();
    list_->viewport()->update();
  });
  followTheme(this, [this](const Theme& theme) {
    empty_->setFont(theme.font(theme.typography.bodyLarge));
    fab_->setLabel(fab_->text());
    static_cast<StickerSetTileDelegate*>(list_->itemDelegate())->forgetAll();
    list_->doItemsLayout();
    update();
  });
  // Started last, because the answer is shown through the model and pages built above.
  spawn(load(), "own sticker sets");
}

MyStickerPacksScreen::~MyStickerPacksScreen() = default;

void MyStickerPacksScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

QCoro::Task<void> MyStickerPacksScreen::load() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Each call takes a new number. If a second load starts while the first waits, the first holds 1
  // and loadRound_ is 2, so its late answer is dropped.
  const std::uint64_t round = ++loadRound_;
  auto asking = guard(this, [&] { return account->send(td_api::GetOwnedStickerSets()); });
  const auto answer = co_await asking;
  // Only the latest load stores its answer.
  if (!isStillShown(self) || round != loadRound_) co_return;
  std::vector<SetPtr> sets;
  // Both the guarded result and the pointer inside it must be set. Otherwise the list stays empty
  // and replaces what was loaded before.
  if (answer && *answer) {
    for (const auto& set : (*answer)->sets) {
      if (set) sets.push_back(set);
    }
  }
  sets_ = std::move(sets);
  showSets();
}

// Needs sets_ to hold a value, so it is called after load has stored one.
void MyStickerPacksScreen::showSets() {
  std::vector<StickerSetRow> rows;
  for (const SetPtr& set : *sets_) rows.push_back({set->id, set, SetTrailing::Nothing});
  model_->setRows(std::move(rows));
  // The cast gives both branches a common type, as a QLabel pointer and a QListView pointer have
  // none of their own.
  body_->setCurrentWidget(sets_->empty() ? static_cast<QWidget*>(empty_) : list_);
}

QCoro::Task<void> MyStickerPacksScreen::openSet(std::int64_t setId) {
  QPointer<QWidget> self(this);
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) co_return;
  auto pushed = navigator->push(new OwnedStickerSetScreen(container_, setId));
  // Resumes when the pushed editor has closed; changes made there, and a set just created, appear
  // through the load that follows.
  co_await pushed;
  if (!isStillShown(self)) co_return;
  auto loading = load();
  co_await loading;
}

QCoro::Task<void> MyStickerPacksScreen::create() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const Strings strings = stringsOf(this);

  auto askingTitle = promptText(this, strings.t(u"sticker_pack_title"), strings.t(u"sticker_pack_new"));
  const std::optional<QString> titleAnswer = co_await askingTitle;
  // The title is judged after trimming, so one of spaces alone ends the flow like a cancel.
  if (!isStillShown(self) || !titleAnswer || titleAnswer->trimmed().isEmpty()) co_return;
  const std::string title = titleAnswer->trimmed().toStdString();

  auto suggesting = guard(this, [&] { return account->send(td_api::GetSuggestedStickerSetName(title)); });
  const auto suggested = co_await suggesting;
  if (!isStillShown(self)) co_return;
  QString initial;
  // A failed suggestion does not stop the flow: the link field simply starts empty.
  if (suggested && *suggested) initial = QString::fromStdString((*suggested)->text);

  // This is just the field's label; the name that is checked and sent is the typed text, without
  // host or path.
  const QString linkLabel = publicLinkHostOf(this) + QStringLiteral("/addstickers/\u2026");
  auto askingName = promptText(this, linkLabel, strings.t(u"sticker_pack_link"), {.initial = initial});
  const std::optional<QString> nameAnswer = co_await askingName;
  if (!isStillShown(self) || !nameAnswer || nameAnswer->trimmed().isEmpty()) co_return;
  const std::string name = nameAnswer->trimmed().toStdString();

  auto checking = guard(this, [&] { return account->send(td_api::CheckStickerSetName(name)); });
  const auto checked = co_await checking;
  if (!isStillShown(self) || !checked || !*checked) co_return;
  if (td_api::is<td_api::CheckStickerSetNameResultNameOccupied>(checked->get())) {
    showToast(this, strings.t(u"sticker_pack_name_taken"));
    co_return;
  }
  // Occupied names were handled above, so any other result that is not Ok gets the general
  // message.
  if (!td_api::is<td_api::CheckStickerSetNameResultOk>(checked->get())) {
    showToast(this, strings.t(u"sticker_pack_name_invalid"));
    co_return;
  }

  auto making = newSticker(this);
  const std::shared_ptr<const td_api::NewSticker> sticker = co_await making;
  if (!sticker) co_return;
  // The path is taken before the screen is checked, because from here on the picture file has to
  // be removed on either way out.
  const QString file = localStickerPath(*sticker);
  if (!isStillShown(self)) {
    removeStickerImage(file);
    co_return;
  }

  const std::int64_t me = account->myId().value();
  auto creating = guard(this, [&] { return account->send(td_api::CreateNewStickerSet(me, title, name, {sticker})); });
  // The file must stay in place during this wait. It is removed before the checks below, so a
  // failed request or a closed screen does not leave it behind.
  const auto created = co_await creating;
  // TDLib has read the file once the request answered, whatever the answer.
  removeStickerImage(file);
  if (!isStillShown(self) || !created || !*created) co_return;
  // Goes the same way as a tap on a row, so the list loads again once the new set's editor closes.
  auto opening = openSet((*created)->id);
  co_await opening;
}

}  // namespace norvel
