/*
 * Lists the invite links of one folder and lets the user create, share, rename and delete them.
 * load() fetches the links into links_, and show() rebuilds the rows from that. Creating, renaming
 * and deleting never edit the list locally: each sends its request and then calls load() again, so
 * the rows show what the network reports. After each await the coroutines check that the page is
 * still shown before they touch it.
 */
#include "app/features/folders/folder_links_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kLinkGlyph = Icon::Link;
constexpr Icon kAddLinkGlyph = Icon::AddLink;

using LinkPtr = std::shared_ptr<const td_api::ChatFolderInviteLink>;

// A link's row: a tap shares it, a long press or a right click renames it.
class LinkRow final : public SettingsRow {
 public:
  LinkRow(const QString& title, const QString& subtitle, std::function<void()> onRename)
      : SettingsRow(title, subtitle, Trailing::None), onRename_(std::move(onRename)) {
    hold_.setSingleShot(true);
    hold_.setInterval(500);
    // Fires while the button is still held down. held_ tells the coming release that the press is
    // used up, and setDown(false) ends the pressed look, since the base class will not see that
    // release.
    connect(&hold_, &QTimer::timeout, this, [this] {
      held_ = true;
      setDown(false);
      if (onRename_) onRename_();
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Clears a flag left by an earlier press whose release never reached this row.
    held_ = false;
    if (event->button() == Qt::LeftButton) hold_.start();
    SettingsRow::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release after 300 ms stops the timer and counts as a tap; after 700 ms the timer has
    // already fired at 500 and the release is swallowed.
    hold_.stop();
    if (held_) {
      // The long press renamed; the release is no tap.
      held_ = false;
      event->accept();
      return;
    }
    SettingsRow::mouseReleaseEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    event->accept();
    if (onRename_) onRename_();
  }

 private:
  std::function<void()> onRename_;
  QTimer hold_;
  bool held_ = false;
};

QPixmap glyphPicture(Icon glyph, const QColor& colour, int size, double dpr) {
  // The pixmap is sized in device pixels but painted in logical ones: size 22 at a ratio of 2
  // gives 44 by 44 pixels, drawn as a 22 by 22 square. It is filled first because a new QPixmap
  // has undefined content.
  QPixmap picture(QSize(size, size) * dpr);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  paintGlyph(p, glyph, QRectF(0, 0, size, size), colour);
  return picture;
}

}  // namespace

FolderLinksScreen::FolderLinksScreen(ProviderContainer& container, const QWidget* context, std::int64_t folderId,
                                     QString name)
    : SettingsPage(PageTitle::fixed(name), context),
      container_(container),
      strings_(stringsOf(context)),
      folderId_(folderId),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("norvel.folderLinks"));
  loading_ = new LoadStateView(this);
  loading_->showLoading();
  body()->insertWidget(0, loading_);
  empty_ = new Label(strings_.t(u"folder_share_hint"));
  empty_->setObjectName(QStringLiteral("folder_share_hint"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(24, 48, 24, 24);
  setInk(empty_, Ink::Hint);
  // The hint and the group both start hidden, so nothing claims that the folder has no links
  // before load() has ended.
  empty_->hide();
  body()->insertWidget(1, empty_);
  group_ = new SettingsGroup(QString(), {});
  group_->hide();
  body()->insertWidget(2, group_);
  // Room under the last row for the floating button.
  auto* room = new QWidget;
  room->setFixedHeight(88);
  body()->insertWidget(3, room);

  // A child of the page and not of its body, so it takes no part in the body's layout;
  // resizeEvent() places it.
  create_ = new QPushButton(strings_.t(u"folder_link_create"), this);
  create_->setObjectName(QStringLiteral("folder_link_create"));
  create_->setCursor(Qt::PointingHandCursor);
  create_->setMinimumHeight(48);
  create_->setIconSize(QSize(22, 22));
  followTheme(this, [this](const Theme& theme) {
    create_->setIcon(QIcon(glyphPicture(kAddLinkGlyph, theme.scheme.onPrimary, 22, devicePixelRatioF())));
  });
  connect(create_, &QPushButton::clicked, this, [this] { spawn(create(), "create folder link"); });
  spawn(load(), "folder links");
}

void FolderLinksScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  // Keeps the button 20 pixels from the right and bottom edges and at least 48 high. On a 400 by
  // 800 page, a hint of 180 by 40 becomes 180 by 48 at x 200, y 732. raise() keeps it above the
  // page content.
  const QSize size = create_->sizeHint().expandedTo(QSize(0, 48));
  create_->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(), size.height());
  create_->raise();
}

QCoro::Task<void> FolderLinksScreen::load() {
  QPointer<FolderLinksScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  std::vector<LinkPtr> links;
  if (account) {
    auto asking = guard(this, [&] { return account->send(td_api::GetChatFolderInviteLinks(folderId_)); });
    const auto answer = co_await asking;
    if (answer && *answer) links = (*answer)->inviteLinks;
  }
  if (!isStillShown(self)) co_return;
  // Set even when the list is empty: a links_ that holds a value is how show() knows that loading
  // has ended.
  links_ = std::move(links);
  show();
}

void FolderLinksScreen::show() {
  loading_->showNothing();
  // rows_ lists what the previous call inserted, so the old rows leave the group before new ones
  // are added and a reload does not double them.
  for (SettingsRow* row : rows_) group_->removeChild(row);
  rows_.clear();
  const bool empty = !links_ || links_->empty();
  empty_->setVisible(links_ && empty);
  group_->setVisible(!empty);
  if (empty) return;
  for (const LinkPtr& link : *links_) {
    if (!link) continue;
    const QString title = QString::fromStdString(link->name.empty() ? link->inviteLink : link->name);
    // The handlers hold the link by shared pointer, so it stays valid after a reload has replaced
    // links_.
    auto* row = new LinkRow(title, strings_.count(u"chats", static_cast<std::int64_t>(link->chatIds.size())),
                            [this, link] { spawn(rename(link), "rename folder link"); });
    row->setObjectName(QStringLiteral("link"));
    row->setTitleElided(true);
    row->setLeading(kLinkGlyph, SettingsRow::Tone::Primary);
    const QString address = QString::fromStdString(link->inviteLink);
    row->setHandler([row, address] { shareText(row, address); });
    row->addRemoveButton(strings_.t(u"delete"), [this, link] { spawn(remove(link), "delete folder link"); });
    group_->insertChild(group_->childCount(), row);
    rows_.push_back(row);
  }
}

QCoro::Task<void> FolderLinksScreen::create() {
  QPointer<FolderLinksScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::int64_t folderId = folderId_;
  auto asking = guard(this, [&] { return account->send(td_api::GetChatsForChatFolderInviteLink(folderId)); });
  const auto chats = co_await asking;
  if (!chats || !*chats || !isStillShown(self)) co_return;
  // The new link covers all the chats that the network offers for sharing; with none, a toast is
  // shown and no link is requested.
  const std::vector<std::int64_t> ids = (*chats)->chatIds;
  if (ids.empty()) {
    showToast(this, strings_.t(u"folder_share_empty"));
    co_return;
  }
  auto creating = guard(this, [&] { return account->send(td_api::CreateChatFolderInviteLink(folderId, ids, "")); });
  co_await creating;
  if (!isStillShown(self)) co_return;
  // Runs whether or not the creation succeeded, as its result is not examined.
  auto loading = load();
  co_await loading;
}

QCoro::Task<void> FolderLinksScreen::rename(LinkPtr link) {
  QPointer<FolderLinksScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !link) co_return;
  PromptOptions options;
  options.initial = QString::fromStdString(link->name);
  auto prompting = promptText(this, strings_.t(u"link_name"), strings_.t(u"folder_link_rename"), options);
  const std::optional<QString> name = co_await prompting;
  // No value means that the prompt was cancelled. An empty text does go through, and show() then
  // uses the link's address as the title.
  if (!name || !isStillShown(self)) co_return;
  const std::string text = name->trimmed().toStdString();
  const std::int64_t folderId = folderId_;
  auto editing = guard(this, [&] {
    // The request carries the chat list along with the name, so the present chats are passed back
    // unchanged.
    return account->send(td_api::EditChatFolderInviteLink(folderId, link->inviteLink, text, link->chatIds));
  });
  co_await editing;
  if (!isStillShown(self)) co_return;
  auto loading = load();
  co_await loading;
}

QCoro::Task<void> FolderLinksScreen::remove(LinkPtr link) {
  QPointer<FolderLinksScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !link) co_return;
  auto asking =
      confirm(this, strings_.t(u"folder_link_delete"), {.message = {}, .confirmLabel = {}, .destructive = true});
  // The await comes first in the condition, so the page check runs after the dialog has closed,
  // when the page may be gone.
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::int64_t folderId = folderId_;
  auto deleting =
      guard(this, [&] { return account->send(td_api::DeleteChatFolderInviteLink(folderId, link->inviteLink)); });
  co_await deleting;
  if (!isStillShown(self)) co_return;
  auto loading = load();
  co_await loading;
}

}  // namespace norvel
