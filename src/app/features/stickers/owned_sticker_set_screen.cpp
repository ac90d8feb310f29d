/*
 * Shows one sticker set for editing and turns taps and menu choices into TDLib requests. The
 * constructor builds the widgets, keeps the menu and add buttons hidden and starts load();
 * showSet() fills the page once a set has arrived. Menu entries lead to setMenu(), a tapped cell
 * to stickerMenu() and then stickerAction(), the add button to add(). Edits other than deleting
 * the whole set are handed to run(), which sends them and loads again. A load replaces set_ as a
 * whole, so a coroutine that waits keeps its own SetPtr and checks that the screen is still shown
 * before it goes on.
 */
#include "app/features/stickers/owned_sticker_set_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stickers/sticker_grid_view.h"
#include "app/features/stickers/sticker_image.h"
#include "app/features/stickers/sticker_screen_parts.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kMenuRow = 48;
// Four a row, not larger than a sticker is meant to be seen on a wide window, and room under
// the last row for the add button floating over it.
constexpr StickerGridView::Shape kGrid{.columns = 4,
                                       .gap = 8,
                                       .margin = 12,
                                       .radius = 8,
                                       .maxCell = 160,
                                       .bottomRoom = StickerFab::kHeight + StickerFab::kMargin};

using AccountPtr = std::shared_ptr<TelegramAccount>;

// The sticker as every edit request names it: the remote id of its file.
std::shared_ptr<const td_api::InputFileRemote> remoteOf(const td_api::Sticker& sticker) {
  // A gap anywhere in the chain gives null, and so does an empty id, so callers have a single test
  // for a sticker that no request could name.
  if (!sticker.sticker || !sticker.sticker->remote || sticker.sticker->remote->id.empty()) return nullptr;
  return std::make_shared<const td_api::InputFileRemote>(sticker.sticker->remote->id);
}

// Requests sent by actions of run(): everything they need is held by value in their own frame.
template <typename Request>
QCoro::Task<void> sendRequest(AccountPtr account, Request request) {
  auto sending = account->send(request);
  co_await sending;
}

// Sends a request that uploads the local sticker file at `path`, and removes the file once the
// request has answered, failed or not.
template <typename Request>
QCoro::Task<void> sendUploading(AccountPtr account, Request request, QString path) {
  auto sending = account->send(request);
  try {
    co_await sending;
  } catch (...) {
    // The file goes first and the exception then travels on, so that guard() in run() still learns
    // of the failure.
    removeStickerImage(path);
    throw;
  }
  removeStickerImage(path);
}

// Uploads the new picture first; only an uploaded file replaces the old sticker.
QCoro::Task<void> replaceSticker(AccountPtr account, std::string setName,
                                 std::shared_ptr<const td_api::InputFileRemote> old, QString path, std::string emoji) {
  const std::int64_t me = account->myId().value();
  auto uploading =
      account->send(td_api::UploadStickerFile(me, std::make_shared<const td_api::InputFileLocal>(path.toStdString())));
  std::shared_ptr<const td_api::File> file;
  try {
    file = co_await uploading;
  } catch (...) {
    removeStickerImage(path);
    throw;
  }
  // The local file has done its work here: the replacement below names the uploaded file by its
  // remote id.
  removeStickerImage(path);
  // Without a remote id there is nothing to put in the old sticker's place, so the set stays as it
  // was. The coroutine ends normally, and run() still loads the set again.
  if (!file || !file->remote || file->remote->id.empty()) {
    qWarning() << "sticker replace: the upload gave no remote file";
    co_return;
  }
  // The new sticker is declared as WebP whatever format the old one had. It takes over the emoji
  // passed in, but starts with no mask position and no keywords.
  auto replacement = std::make_shared<const td_api::NewSticker>(
      std::make_shared<const td_api::InputFileRemote>(file->remote->id), std::make_shared<td_api::StickerFormatWebp>(),
      std::move(emoji), nullptr, std::vector<std::string>{});
  auto replacing = account->send(td_api::ReplaceStickerInSet(me, std::move(setName), std::move(old), replacement));
  co_await replacing;
}

bool isMaskSet(const td_api::StickerSet& set) { return td_api::is<td_api::StickerTypeMask>(set.stickerType.get()); }

}  // namespace

// Typing "cat, , dog ," gives the pieces "cat", " ", " dog" and an empty one, which end as "cat"
// and "dog". Duplicates are kept. Blank input gives an empty list, which stickerAction() sends
// like any other.
std::vector<std::string> stickerKeywords(const QString& typed) {
  std::vector<std::string> keywords;
  for (const QString& piece : typed.split(QLatin1Char(','))) {
    const QString word = piece.trimmed();
    if (!word.isEmpty()) keywords.push_back(word.toStdString());
  }
  return keywords;
}

OwnedStickerSetScreen::OwnedStickerSetScreen(ProviderContainer& container, std::int64_t setId, QWidget* parent)
    : QWidget(parent), container_(container), setId_(setId) {
  setObjectName(QStringLiteral("owned_sticker_set_screen"));
  // Set only here, so the screen works with one account for as long as it lives.
  account_ = container_.read(accountProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  menuButton_ = newBarButton(QStringLiteral("set_menu"), bar_);
  // Hidden until showSet(), since setMenu() does nothing while no set is loaded. The add button
  // below is hidden for the same reason.
  menuButton_->setVisible(false);
  // Opened by hand: a menu set on the button would draw an arrow beside the dots.
  connect(menuButton_, &QToolButton::clicked, this, [this] {
    // Lines up the right edges of menu and button, just below the button: with a button 40 wide
    // and a menu 200 wide, x is 40 - 200 = -160 in the button's coordinates.
    menu_->popup(
        menuButton_->mapToGlobal(QPoint(menuButton_->width() - menu_->sizeHint().width(), menuButton_->height())));
  });
  bar_->addAction(menuButton_);
  buildMenu();

  body_ = new QStackedWidget(this);
  spinner_ = addSpinnerPage(body_);
  grid_ = new StickerGridView(container_, body_);
  grid_->setShape(kGrid);
  // The coroutine gets a shared pointer of its own, so the sticker outlives a reload that swaps
  // the grid's list while the sheet is open.
  grid_->onTap = [this](StickerPtr sticker) { spawn(stickerMenu(std::move(sticker)), "sticker sheet"); };
  body_->addWidget(grid_);
  body_->setCurrentWidget(spinner_);
  column->addWidget(body_, 1);

  fab_ = new StickerFab(stickers_glyphs::kAddPhoto, this);
  fab_->setObjectName(QStringLiteral("add_sticker"));
  fab_->setVisible(false);
  connect(fab_, &QAbstractButton::clicked, this, [this] { spawn(add(), "add sticker"); });

  // The callbacks here and in followTheme() use the menu button and the add button, so they are
  // registered after both exist.
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    menuButton_->setToolTip(plainToolTip(strings.t(u"more")));
    fab_->setToolTip(plainToolTip(strings.t(u"add")));
    fab_->setAccessibleName(strings.t(u"add"));
    // The entries hold translated text and have to be made anew when the language changes.
    buildMenu();
  });
  followTheme(this, [this](const Theme&) {
    menuButton_->setIcon(icon(Icon::MoreVert, onAppBarOf(this), 24));
    update();
  });
  // Started last, so that showSet() finds each widget in place however soon the answer comes.
  spawn(load(), "own sticker set");
}

OwnedStickerSetScreen::~OwnedStickerSetScreen() = default;

void OwnedStickerSetScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

// May run many times. The QMenu is made on the first call and then kept, so the pointer given out
// by menu() stays valid while the entries are replaced.
void OwnedStickerSetScreen::buildMenu() {
  if (menu_ == nullptr) {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("set_menu_entries"));
    // Sizes only: the colours stay those of the application's style.
    menu_->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(kMenuRow - 16));
  }
  // The menu owns its actions, so clearing deletes them together with their connections, and a
  // choice can't fire twice after a rebuild.
  menu_->clear();
  const Strings strings = stringsOf(this);
  const std::pair<const char16_t*, const char*> entries[] = {
      {u"rename", "rename"},
      {u"share", "share"},
      {u"sticker_set_cover_reset", "cover_reset"},
      {u"sticker_pack_delete", "delete"},
  };
  for (const auto& [key, value] : entries) {
    QAction* action = menu_->addAction(strings.t(key));
    // setMenu() branches on this fixed value and not on the translated text, so a choice means the
    // same in every language.
    const QString chosen = QString::fromLatin1(value);
    action->setObjectName(chosen);
    connect(action, &QAction::triggered, this, [this, chosen] { spawn(setMenu(chosen), "sticker set menu"); });
  }
}

QCoro::Task<void> OwnedStickerSetScreen::load() {
  QPointer<QWidget> self(this);
  const AccountPtr account = account_;
  const std::int64_t id = setId_;
  // Lets only the newest load take effect. If round 1 still waits when a reload raises the counter
  // to 2, the late answer of round 1 no longer matches and is dropped, so older data can't
  // overwrite newer.
  const std::uint64_t round = ++loadRound_;
  // The lambda refers to the local account and id, which live in this coroutine's frame, and not
  // to members of a widget that may go away during the wait.
  auto asking = guard(this, [&] { return ComposeActions::stickerSet(*account, id); });
  const auto answer = co_await asking;
  // The order matters: loadRound_ is a member and can be read only once the widget is known to
  // exist.
  if (!isStillShown(self) || round != loadRound_) co_return;
  // A failed reload keeps the set on screen; a failed first load keeps the spinner.
  if (!answer || !*answer) co_return;
  set_ = *answer;
  showSet();
}

// Needs a loaded set_; load() calls it right after storing an answer it has checked. It runs again
// after each reload, when showing the buttons and the grid changes nothing more.
void OwnedStickerSetScreen::showSet() {
  bar_->setTitle(QString::fromStdString(set_->title));
  grid_->setStickers(set_->stickers);
  menuButton_->setVisible(true);
  fab_->setVisible(true);
  // The button is a sibling of body_ and has no place in the layout, so it must be above the grid
  // in the stacking order to be seen and clicked.
  fab_->raise();
  body_->setCurrentWidget(grid_);
}

// The action is held by value in this frame through the first wait. The lambdas passed in are not
// coroutines themselves: they call a free coroutine that copies its arguments, so a request under
// way depends neither on the lambda's captures nor on the widget.
QCoro::Task<void> OwnedStickerSetScreen::run(Action action) {
  QPointer<QWidget> self(this);
  auto running = guard(this, action);
  // The outcome is ignored on purpose of the reload: after a failure the page again shows what
  // TDLib holds.
  co_await running;
  // load() touches members from its first lines, so the check has to come before the call.
  if (!isStillShown(self)) co_return;
  auto loading = load();
  co_await loading;
}

QCoro::Task<void> OwnedStickerSetScreen::add() {
  // Held before the dialog opens, so the sticker goes to the set that was on screen at the click,
  // even if a reload swaps set_ in the meantime.
  const SetPtr set = set_;
  if (!set) co_return;
  QPointer<QWidget> self(this);
  auto making = newSticker(this);
  const std::shared_ptr<const td_api::NewSticker> sticker = co_await making;
  if (!sticker) co_return;
  const QString path = localStickerPath(*sticker);
  // The picture already exists as a local file here. With the screen gone no request will follow
  // to remove it, so it is removed on the way out.
  if (!isStillShown(self)) {
    removeStickerImage(path);
    co_return;
  }
  const AccountPtr account = account_;
  td_api::AddStickerToSet request(account->myId().value(), set->name, sticker);
  // From here sendUploading() is the one to remove the file, once the request has answered.
  auto running = run([account, request, path] { return sendUploading(account, request, path); });
  co_await running;
}

QCoro::Task<void> OwnedStickerSetScreen::stickerMenu(StickerPtr sticker) {
  if (!sticker) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  // The third argument of each row is the value that comes back as the choice. stickerAction()
  // compares against the same strings, so a change here needs its counterpart there.
  auto* sheet = new SheetOptions(QStringLiteral("sticker_sheet"));
  sheet->add(stickers_glyphs::kEmojiFace, strings.t(u"sticker_emoji"), QStringLiteral("emoji"));
  sheet->add(stickers_glyphs::kAlignTop, strings.t(u"sticker_move_first"), QStringLiteral("first"));
  sheet->add(stickers_glyphs::kPriceTag, strings.t(u"sticker_keywords"), QStringLiteral("keywords"));
  sheet->add(stickers_glyphs::kFindReplace, strings.t(u"sticker_replace"), QStringLiteral("replace"));
  sheet->add(stickers_glyphs::kPicture, strings.t(u"sticker_set_cover"), QStringLiteral("cover"));
  sheet->add(stickers_glyphs::kInfo, strings.t(u"sticker_emojis_all"), QStringLiteral("emojis"));
  if (set_ && isMaskSet(*set_)) {
    sheet->add(stickers_glyphs::kFaceRetouching, strings.t(u"sticker_mask_position"), QStringLiteral("mask"));
  }
  sheet->add(stickers_glyphs::kDelete, strings.t(u"delete"), QStringLiteral("delete"), true);
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(self)) co_return;
  auto acting = stickerAction(std::move(sticker), *chosen);
  co_await acting;
}

// Has one branch for each row value; an unknown value does nothing. The remote id, the account and
// the sticker are fixed before the first wait, so a reload behind an open dialog can't change
// which sticker is edited.
QCoro::Task<void> OwnedStickerSetScreen::stickerAction(StickerPtr sticker, QString value) {
  if (!sticker) co_return;
  const auto remote = remoteOf(*sticker);
  // Checked ahead of the branches, so no dialog opens for a sticker that the requests couldn't
  // name.
  if (!remote) co_return;
  QPointer<QWidget> self(this);
  const AccountPtr account = account_;
  const Strings strings = stringsOf(this);

  if (value == u"emoji") {
    auto asking = promptText(this, strings.t(u"sticker_emoji_hint"), strings.t(u"sticker_emoji"),
                             {.initial = QString::fromStdString(sticker->emoji)});
    const std::optional<QString> emoji = co_await asking;
    // Blank text counts as no answer, because an edit here should leave the sticker with an emoji.
    // Spaces around the text are cut before it is sent.
    if (!isStillShown(self) || !emoji || emoji->trimmed().isEmpty()) co_return;
    td_api::SetStickerEmojis request(remote, emoji->trimmed().toStdString());
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  } else if (value == u"first") {
    td_api::SetStickerPositionInSet request(remote);
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  } else if (value == u"keywords") {
    auto asking = promptText(this, strings.t(u"sticker_keywords_hint"), strings.t(u"sticker_keywords"));
    const std::optional<QString> typed = co_await asking;
    // Unlike the emoji branch, empty text goes through: it becomes an empty list, which takes the
    // sticker's keywords away. Only a missing answer stops here.
    if (!isStillShown(self) || !typed) co_return;
    td_api::SetStickerKeywords request(remote, stickerKeywords(*typed));
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  } else if (value == u"replace") {
    // replace() makes its own checks and calls run() itself. The sticker can be moved away, as
    // nothing after this line reads it.
    auto replacing = replace(std::move(sticker));
    co_await replacing;
  } else if (value == u"cover") {
    const SetPtr set = set_;
    if (!set) co_return;
    // A custom emoji set takes its cover by custom emoji id, the other kinds by a file together
    // with its format, hence two different requests.
    if (const auto* custom = td_api::as<td_api::StickerFullTypeCustomEmoji>(sticker->fullType.get())) {
      td_api::SetCustomEmojiStickerSetThumbnail request(set->name, custom->customEmojiId);
      auto running = run([account, request] { return sendRequest(account, request); });
      co_await running;
    } else {
      td_api::SetStickerSetThumbnail request(account->myId().value(), set->name, remote, sticker->format);
      auto running = run([account, request] { return sendRequest(account, request); });
      co_await running;
    }
  } else if (value == u"emojis") {
    // This only reads, so it goes through guard() alone and skips the reload that run() would add.
    auto asking = guard(this, [&] { return account->send(td_api::GetStickerEmojis(remote)); });
    const auto answer = co_await asking;
    if (!isStillShown(self) || !answer || !*answer) co_return;
    QStringList emojis;
    for (const std::string& emoji : (*answer)->emojis) emojis.append(QString::fromStdString(emoji));
    // An empty answer falls back to the emoji stored with the sticker; several emoji are joined
    // with a space between them.
    showToast(this, emojis.isEmpty() ? QString::fromStdString(sticker->emoji) : emojis.join(QLatin1Char(' ')));
  } else if (value == u"mask") {
    std::vector<std::pair<QString, QString>> points = {
        {QStringLiteral("forehead"), strings.t(u"mask_forehead")},
        {QStringLiteral("eyes"), strings.t(u"mask_eyes")},
        {QStringLiteral("mouth"), strings.t(u"mask_mouth")},
        {QStringLiteral("chin"), strings.t(u"mask_chin")},
    };
    auto picking = pickOption<QString>(this, strings.t(u"sticker_mask_position"), points, std::nullopt);
    const std::optional<QString> point = co_await picking;
    if (!isStillShown(self) || !point) co_return;
    std::shared_ptr<const td_api::MaskPoint> kind;
    if (*point == u"forehead") {
      kind = std::make_shared<const td_api::MaskPointForehead>();
    } else if (*point == u"eyes") {
      kind = std::make_shared<const td_api::MaskPointEyes>();
    } else if (*point == u"mouth") {
      kind = std::make_shared<const td_api::MaskPointMouth>();
    } else {
      // The picker offers just the four points listed above, so what is left here is the chin. A
      // fifth point would need a branch of its own.
      kind = std::make_shared<const td_api::MaskPointChin>();
    }
    // Both shifts are 0.0 and the scale is 1.0, so the point is the only part the user chooses. An
    // earlier position with other shifts is overwritten.
    td_api::SetStickerMaskPosition request(remote, std::make_shared<const td_api::MaskPosition>(kind, 0.0, 0.0, 1.0));
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  } else if (value == u"delete") {
    auto asking =
        confirm(this, strings.t(u"delete"), {.message = strings.t(u"sticker_delete_hint"), .destructive = true});
    const bool yes = co_await asking;
    if (!isStillShown(self) || !yes) co_return;
    td_api::RemoveStickerFromSet request(remote);
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  }
}

QCoro::Task<void> OwnedStickerSetScreen::replace(StickerPtr sticker) {
  if (!sticker) co_return;
  // The set and the old file's name are taken before the picker opens, so a reload during the pick
  // doesn't change what gets replaced.
  const SetPtr set = set_;
  const auto old = remoteOf(*sticker);
  QPointer<QWidget> self(this);
  auto picking = pickStickerImage(this);
  const std::optional<QString> path = co_await picking;
  if (!path) co_return;
  // Once a path has come back, this coroutine is in charge of the file until run() takes it, so an
  // exit here must remove it. The exit above has no file to remove.
  if (!set || !old || !isStillShown(self)) {
    removeStickerImage(*path);
    co_return;
  }
  const AccountPtr account = account_;
  const std::string name = set->name;
  const std::string emoji = sticker->emoji;
  const QString file = *path;
  // Everything is captured by copy. replaceSticker() then removes the file as soon as the upload
  // has answered, whether it worked or not.
  auto running = run([account, name, old, file, emoji] { return replaceSticker(account, name, old, file, emoji); });
  co_await running;
}

// Takes the values that buildMenu() gives its entries; an unknown one does nothing. The set is
// held for the whole call, so name and title belong together even if set_ is swapped during a
// dialog.
QCoro::Task<void> OwnedStickerSetScreen::setMenu(QString value) {
  const SetPtr set = set_;
  if (!set) co_return;
  QPointer<QWidget> self(this);
  const AccountPtr account = account_;
  const Strings strings = stringsOf(this);
  if (value == u"cover_reset") {
    // Null for both the file and its format asks TDLib to remove the set's own thumbnail.
    td_api::SetStickerSetThumbnail request(account->myId().value(), set->name, nullptr, nullptr);
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  } else if (value == u"rename") {
    auto asking = promptText(this, strings.t(u"sticker_pack_title"), strings.t(u"rename"),
                             {.initial = QString::fromStdString(set->title)});
    const std::optional<QString> title = co_await asking;
    // A title of blanks only sends nothing; "  Cats " is sent as "Cats".
    if (!isStillShown(self) || !title || title->trimmed().isEmpty()) co_return;
    td_api::SetStickerSetTitle request(set->name, title->trimmed().toStdString());
    auto running = run([account, request] { return sendRequest(account, request); });
    co_await running;
  } else if (value == u"share") {
    // The link is built from the set's name, which identifies it, and not from the title, which
    // rename can change. Nothing in the set changes, so no reload follows.
    shareText(this, stickerSetLink(publicLinkHostOf(this), set->name));
  } else if (value == u"delete") {
    auto asking = confirm(this, strings.t(u"sticker_pack_delete"),
                          {.message = QString::fromStdString(set->title), .destructive = true});
    const bool yes = co_await asking;
    if (!isStillShown(self) || !yes) co_return;
    const std::string name = set->name;
    // Bypasses run(), because after a deletion there is no set left to load. The result is kept
    // here, as it decides whether the page closes.
    auto deleting = guard(this, [&] { return account->send(td_api::DeleteStickerSet(name)); });
    const auto deleted = co_await deleting;
    // After a failure the page stays open with the set still on it.
    if (!isStillShown(self) || !deleted) co_return;
    Navigator::close(this);
  }
}

}  // namespace norvel
