/*
 * Builds the bottom-sheet view of one sticker set and opens it over a window. The constructor
 * makes a spinner page and a content page, then starts load(), which stores the answer in set_ and
 * has showSet() fill the content page and swap to it. set_ is the shared state: while it is null
 * the sheet has its loading size, and toggling or sharing does nothing. The coroutines copy what a
 * request needs before they wait, and touch the sheet again after a wait only if it is still
 * shown.
 */
#include "app/features/stickers/sticker_set_sheet.h"

#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/stickers/sticker_grid_view.h"
#include "app/features/stickers/sticker_screen_parts.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <variant>

namespace norvel {

namespace {

constexpr int kLoadingHeight = 200;
constexpr int kSheetWidth = 640;

// The root navigator's height comes first, then that of the top-level window; 800 is used when
// there is neither. sizeHint() takes its share of this number.
int windowHeightOf(const QWidget* view) {
  if (const Navigator* root = rootNavigatorOf(view)) return root->height();
  return view->window() != nullptr ? view->window()->height() : 800;
}

}  // namespace

// A name such as "a-b c" ends as "a%2Db%20c": the third argument of toPercentEncoding lists
// characters to encode although they are unreserved. The encoded name is pure ASCII, so fromLatin1
// loses nothing.
QString stickerSetLink(const QString& host, const std::string& name) {
  // toPercentEncoding keeps "-", "." and "~" too; they are encoded here as well.
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(name), QByteArray(), "-.~");
  return QStringLiteral("https://") + host + QStringLiteral("/addstickers/") + QString::fromLatin1(encoded);
}

StickerSetSheet::StickerSetSheet(ProviderContainer& container, std::shared_ptr<TelegramAccount> account,
                                 std::int64_t setId, QWidget* parent)
    : QWidget(parent), container_(container), account_(std::move(account)), setId_(setId) {
  setObjectName(QStringLiteral("sticker_set_sheet"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  spinner_ = new BusySpinner(this);
  spinner_->setObjectName(QStringLiteral("spinner"));
  stack_->addWidget(spinner_);

  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("content"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(StickerGridView::kMargin + 4, 0, StickerGridView::kMargin, 8);
  header->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new ElidedLabel(content_);
  title_->setObjectName(QStringLiteral("title"));
  // A QLabel guesses the format by itself, so a title that contains markup would otherwise be
  // drawn as rich text.
  title_->setTextFormat(Qt::PlainText);
  setInk(title_, Ink::Title);
  count_ = new ElidedLabel(content_);
  count_->setObjectName(QStringLiteral("count"));
  setInk(count_, Ink::Hint);
  texts->addWidget(title_);
  texts->addWidget(count_);
  header->addLayout(texts, 1);
  share_ = new QToolButton(content_);
  share_->setObjectName(QStringLiteral("share"));
  share_->setAutoRaise(true);
  share_->setIconSize(QSize(24, 24));
  share_->setFixedSize(40, 40);
  share_->setCursor(Qt::PointingHandCursor);
  connect(share_, &QToolButton::clicked, this, [this] { catchAll("share sticker set", [this] { share(); }); });
  header->addWidget(share_, 0, Qt::AlignVCenter);
  column->addLayout(header);
  grid_ = new StickerGridView(container_, content_);
  column->addWidget(grid_, 1);
  button_ = new QPushButton(content_);
  button_->setObjectName(QStringLiteral("toggle"));
  button_->setCursor(Qt::PointingHandCursor);
  connect(button_, &QPushButton::clicked, this, [this] { spawn(toggleInstalled(), "sticker set add or remove"); });
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(16, 12, 16, 0);
  bottom->addWidget(button_);
  column->addLayout(bottom);
  stack_->addWidget(content_);
  stack_->setCurrentWidget(spinner_);

  followTheme(this, [this](const Theme& theme) {
    TextStyle titleStyle = theme.typography.titleMedium;
    titleStyle.weight = 600;
    title_->setFont(theme.font(titleStyle));
    count_->setFont(theme.font(theme.typography.bodyMedium));
    share_->setIcon(icon(Icon::Share, theme.hint, 24));
    button_->setMinimumHeight(theme.filledButton.minimumSize.height());
    button_->setFont(theme.font(theme.typography.labelLarge.size + 1, QFont::DemiBold));
  });
  followTexts(this, [this] { applyTexts(); });
  // Started last, because a QCoro task runs at once up to its first real wait: load() may reach
  // showSet() inside the constructor and needs the widgets made above.
  spawn(load(), "sticker set");
}

StickerSetSheet::~StickerSetSheet() = default;

// With a loaded set and 900 px of window height this gives 900 * 7 / 10 = 630 px, less the room of
// the handle. The lower bound of 0 keeps the hint valid when that room is larger than the height.
QSize StickerSetSheet::sizeHint() const {
  const int height = set_ ? windowHeightOf(this) * 7 / 10 : kLoadingHeight;
  return {kSheetWidth, std::max(0, height - handleRoom(this))};
}

// Zero lets a surrounding layout make the sheet smaller than its own children ask for.
QSize StickerSetSheet::minimumSizeHint() const { return {0, 0}; }

void StickerSetSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // sizeHint() depends on the surroundings (window height, handle room), so a hint taken under the
  // former parent no longer holds.
  if (event->type() == QEvent::ParentChange) updateGeometry();
}

QCoro::Task<void> StickerSetSheet::load() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t id = setId_;
  // The lambda refers to locals of this coroutine, not to members. They live in its frame until
  // the wait is over, even if the sheet and its account_ are gone by then.
  auto loading = guard(this, [&] { return ComposeActions::stickerSet(*account, id); });
  const auto loaded = co_await loading;
  // The check on `self` has to come first, since everything below writes to members. An answer
  // without a set is treated like a failure: set_ stays null.
  if (!isStillShown(self) || !loaded || *loaded == nullptr) co_return;
  set_ = *loaded;
  showSet();
}

// Needs set_ to be filled. The geometry is updated at the end because sizeHint() now answers with
// the share of the window instead of the loading height.
void StickerSetSheet::showSet() {
  grid_->setStickers(set_->stickers);
  title_->setText(QString::fromStdString(set_->title));
  // Removing is the quieter choice: an outline; adding is filled.
  if (inUse(*set_)) setLook(button_, Look::OutlinedButton);
  applyTexts();
  stack_->setCurrentWidget(content_);
  updateGeometry();
}

void StickerSetSheet::applyTexts() {
  const Strings strings = stringsOf(this);
  share_->setToolTip(plainToolTip(strings.t(u"share")));
  // A change of language may come while the set is still loading; the tooltip above needs no set,
  // the texts below do.
  if (!set_) return;
  count_->setText(strings.count(u"stickers_count", static_cast<std::int64_t>(set_->stickers.size())));
  // An archived set is not in use, so it gets the "add" text.
  button_->setText(inUse(*set_) ? strings.t(u"sticker_set_remove")
                                : strings.count(u"sticker_set_add", static_cast<std::int64_t>(set_->stickers.size())));
}

// The guard and the disabling run within the click itself, before the first wait. busy_ is not set
// back, because the sheet closes whether the change went through or failed.
QCoro::Task<void> StickerSetSheet::toggleInstalled() {
  if (!set_ || busy_) co_return;
  QPointer<QWidget> self(this);
  // Disabled before the request leaves: a second press meanwhile sends nothing.
  busy_ = true;
  button_->setEnabled(false);
  // The same test as for the button's text, so a press does what the button says. For a set in
  // use, install is false and the request carries false for both installed and archived.
  const bool install = !inUse(*set_);
  const std::int64_t id = set_->id;
  const std::shared_ptr<TelegramAccount> account = account_;
  auto changing = guard(this, [&] { return ComposeActions::setStickerSetState(*account, id, install, false); });
  const auto changed = co_await changing;
  if (!isStillShown(self)) co_return;
  if (changed) showToast(this, stringsOf(this).t(install ? u"sticker_set_added" : u"sticker_set_removed"));
  Navigator::close(this);
}

void StickerSetSheet::share() {
  // The button stands on the content page, which shows up only with a set, but share() is public
  // and can be called earlier.
  if (!set_) return;
  shareText(this, stickerSetLink(publicLinkHostOf(this), set_->name));
}

QCoro::Task<void> showStickerSetSheet(QWidget* context, std::int64_t setId) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) co_return;
  std::shared_ptr<TelegramAccount> account;
  // Reading the provider can throw, and an exception here would end the task with an error instead
  // of simply opening nothing.
  try {
    account = scope->container().read(accountProvider);
  } catch (...) {
    co_return;  // signed out meanwhile: nothing to show
  }
  auto showing = showStickerSetSheet(context, std::move(account), setId);
  co_await showing;
}

QCoro::Task<void> showStickerSetSheet(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t setId) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr || !account) co_return;
  // The sheet is made without a parent and gets one when it is shown; see changeEvent().
  auto* sheet = new StickerSetSheet(scope->container(), std::move(account), setId);
  // std::monostate because the sheet hands back no result: the caller only learns that it was
  // closed.
  auto showing = showBottomSheet<std::monostate>(context, sheet);
  co_await showing;
}

}  // namespace norvel
