/*
 * Builds the administration page of one chat from a fixed set of rows, which are made once,
 * hidden, and then shown or hidden again as the cached chat changes. The constructor adds the rows
 * with their tap handlers and sets up a watch; the watch and the chat's change counter both lead
 * to refresh(), which works out the account's standing and sets each row from it. A tap opens
 * another screen or starts one of the coroutines here. None of those edits a row: the rows wait
 * for the next refresh().
 */
#include "app/features/admin/manage_chat_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/admin/admin_destinations.h"
#include "app/features/admin/rights_editors.h"
#include "app/features/home/open_chat.h"
#include "app/routes/admin.h"
#include "app/routes/settings.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {

// Glyphs of the icon font for the hub's rows.
namespace glyph {
constexpr Icon admins = Icon::AdminPanel, members = Icon::Group, welcome = Icon::WavingHand, permissions = Icon::Lock,
               restricted = Icon::PersonOff, banned = Icon::Block, links = Icon::Link, requests = Icon::PersonAdd,
               reactions = Icon::EmojiFace, colours = Icon::Palette, discussion = Icon::Forum, autoDelete = Icon::Timer,
               statistics = Icon::BarChart, revenue = Icon::Money, gifts = Icon::Gift, affiliate = Icon::ThumbUp,
               boosts = Icon::Speed, recent = Icon::History, protect = Icon::PlainShield, upgrade = Icon::ArrowUp,
               remove = Icon::Delete, settings = Icon::Gear;
}  // namespace glyph

// What the account may do in the chat, read from the caches.
struct Standing {
  // Set for the creator alone. standingIn() then leaves `admin` false and `rights` null, so a test
  // for "owner or administrator" has to ask for both flags.
  bool owner = false;
  bool admin = false;
  // Filled from an administrator's status only. It stays null for the owner and for plain members,
  // which is why holds() tests it before reading a flag.
  std::shared_ptr<const ChatAdministratorRights> rights;
  bool channel = false;
  std::shared_ptr<const Supergroup> supergroup;
  std::shared_ptr<const BasicGroup> basicGroup;

  // Takes a pointer to a bool member of ChatAdministratorRights, such as &R::canInviteUsers. The
  // owner passes whatever the flag, an administrator passes if the flag is set, and a plain member
  // fails because `rights` is null.
  template <typename Flag>
  bool holds(Flag flag) const {
    return owner || (rights && (*rights).*flag);
  }
};

// A snapshot, not a live view: it is worked out again on each refresh() and wherever a tap needs
// the chat's kind.
Standing standingIn(const TelegramAccount& account, const Chat& chat) {
  Standing s;
  const auto status = account.myStatus(chat);
  s.owner = td_api::is<ChatMemberStatusCreator>(status.get());
  if (const auto* admin = td_api::as<ChatMemberStatusAdministrator>(status.get())) {
    s.admin = true;
    s.rights = admin->rights;
  }
  s.channel = isChannel(chat);
  s.supergroup = account.supergroupOf(chat);
  s.basicGroup = account.basicGroupOf(chat);
  return s;
}

// Starts the navigation without waiting for it, so a tap handler can stay an ordinary function.
template <typename Route>
void openFrom(QWidget* self, Route route) {
  spawn(open(self, std::move(route)), "manage-chat destination");
}

}  // namespace

ManageChatScreen::ManageChatScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : SettingsPage(u"manage", context), container_(container), strings_(stringsOf(context)), chatId_(chatId) {
  setObjectName(QStringLiteral("manageChat"));
  progress_ = new BusySpinner(this);
  progress_->setMinimumHeight(120);
  body()->insertWidget(0, progress_);
  group_ = new SettingsGroup(QString(), {});
  body()->insertWidget(1, group_);

  // A factory for tap handlers: the four member rows share one route and differ only in the
  // filter. The returned handler keeps its own copy of the filter, as the argument is gone by the
  // time of the tap. The filter strings must match those the members screen compares with, such as
  // "admins" and "banned".
  const auto members = [this](QString filter) {
    return [this, filter] {
      openFrom(this, routes::admin::Members{.chat = ChatId(chatId_), .filter = filter});
    };
  };
  addRow(QStringLiteral("administrators"), glyph::admins, members(QStringLiteral("admins")));
  addRow(QStringLiteral("members"), glyph::members, members(QStringLiteral("recent")));
  addRow(QStringLiteral("welcome_messages"), glyph::welcome, [this] { openFrom(this, routes::admin::WelcomeMessages{ChatId(chatId_)}); });
  addRow(QStringLiteral("permissions"), glyph::permissions,
         [this] { spawn(openPermissions(this, container_, chatId_), "permissions"); });
  addRow(QStringLiteral("restricted_users"), glyph::restricted, members(QStringLiteral("restricted")));
  addRow(QStringLiteral("banned_users"), glyph::banned, members(QStringLiteral("banned")));
  addRow(QStringLiteral("invite_links"), glyph::links, [this] { openFrom(this, routes::admin::InviteLinks{ChatId(chatId_)}); });
  addRow(QStringLiteral("join_requests"), glyph::requests, [this] { openFrom(this, routes::admin::JoinRequests{ChatId(chatId_)}); });
  addRow(QStringLiteral("reactions"), glyph::reactions, [this] { openFrom(this, routes::admin::Reactions{ChatId(chatId_)}); });
  addRow(QStringLiteral("profile_colors"), glyph::colours,
         [this] { openFrom(this, routes::settings::ProfileColours{ChatId(chatId_)}); });
  // A tap while the account starts again does nothing: what the tool opens with is not known.
  addRow(QStringLiteral("discussion_group"), glyph::discussion, [this] {
    const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
    if (!account) return;
    const auto chat = account->chats.value(chatId_);
    // Without a cached chat or supergroup the tool opens with hasLinked false.
    const auto supergroup = chat ? account->supergroupOf(*chat) : nullptr;
    openFrom(this, routes::admin::DiscussionGroup{.chat = ChatId(chatId_),
                                                  .hasLinked = supergroup && supergroup->hasLinkedChat});
  });
  addRow(QStringLiteral("auto_delete"), glyph::autoDelete, [this] { spawn(chooseAutoDelete(), "auto-delete"); });
  addRow(QStringLiteral("statistics"), glyph::statistics, [this] { openFrom(this, routes::admin::Statistics{ChatId(chatId_)}); });
  addRow(QStringLiteral("revenue"), glyph::revenue, [this] {
    const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
    if (!account) return;
    const auto chat = account->chats.value(chatId_);
    routes::admin::Revenue revenue{.owner = ChatId(chatId_)};
    // The chat is passed along only for a channel; for other kinds the route carries just the
    // owner.
    if (chat && standingIn(*account, *chat).channel) revenue.chat = ChatId(chatId_);
    openFrom(this, revenue);
  });
  addRow(QStringLiteral("gift_notifications"), glyph::gifts,
         [this] { spawn(chooseGiftNotifications(), "gift notifications"); });
  addRow(QStringLiteral("affiliate_programs"), glyph::affiliate, [this] { openFrom(this, routes::admin::AffiliatePrograms{ChatId(chatId_)}); });
  addRow(QStringLiteral("boosts"), glyph::boosts, [this] { openFrom(this, routes::admin::Boosts{ChatId(chatId_)}); });
  addRow(QStringLiteral("recent_actions"), glyph::recent, [this] { openFrom(this, routes::admin::EventLog{ChatId(chatId_)}); });
  // Added without a handler because the handler needs the row's own pointer, which exists only
  // after addRow() returns.
  SettingsRow* protect = addRow(QStringLiteral("protect_content"), glyph::protect, {});
  // Asks for the opposite of what the switch shows now. The switch itself is set in refresh(),
  // from the chat.
  protect->setHandler([this, protect] { spawn(setProtectedContent(!protect->isOn()), "protected content"); });
  addRow(QStringLiteral("upgrade_to_supergroup"), glyph::upgrade, [this] { spawn(upgrade(), "upgrade the group"); });
  SettingsRow* remove =
      addRow(QStringLiteral("delete"), glyph::remove, [this] { spawn(deleteChat(), "delete the chat"); });
  // addRow() gives each row the primary tone, so the error tone has to be set after it.
  remove->setLeading(glyph::remove, SettingsRow::Tone::Error);
  remove->setTitleTone(SettingsRow::Tone::Error);
  addRow(QStringLiteral("group_settings"), glyph::settings, [this] { openFrom(this, routes::admin::GroupSettings{ChatId(chatId_)}); });

  // Both providers are watched because either can make the rows stale. The chat's value is dropped
  // here, as refresh() reads it again from the account. follow() comes first so that a new
  // account's change counter is listened to before the rows are worked out.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    follow(w.watch(accountProvider));
    w.watch(chatProvider(chatId_));
    refresh();
  });
}

void ManageChatScreen::follow(const std::shared_ptr<TelegramAccount>& account) {
  // The same account keeps its subscription, so repeated runs of the watch do not subscribe again.
  // A null account keeps the old one too. Once a followed account is gone, lock() gives null,
  // which differs from the new account, and the subscription moves over.
  if (!account || followed_.lock() == account) return;
  // Held weakly, so that remembering which account is followed does not keep a closed one alive.
  followed_ = account;
  groupChanges_ = account->chatRevision(ChatId(chatId_)).listen(this, [this](const std::int64_t&) { refresh(); });
}

SettingsRow* ManageChatScreen::addRow(const QString& key, Icon glyph, std::function<void()> onTap) {
  // The key decides the kind of row: protect_content alone gets a switch.
  const bool isSwitch = key == u"protect_content";
  auto* row =
      new SettingsRow(QString(), QString(), isSwitch ? SettingsRow::Trailing::Switch : SettingsRow::Trailing::None);
  row->setObjectName(key);
  row->setLeading(glyph, SettingsRow::Tone::Primary);
  if (onTap) row->setHandler(std::move(onTap));
  // Rows start hidden and refresh() shows those that apply, so nothing the account may not use
  // appears before its rights are known.
  row->setVisible(false);
  group_->insertChild(group_->childCount(), row);
  // The map finds a row by its key but sorts by key, so the order on the page is kept apart in
  // order_. Both must get each row.
  rows_.emplace(key, row);
  order_.append(key);
  return row;
}

// Returns null for an unknown key, unlike the rows_.at() calls in refresh(), which throw.
SettingsRow* ManageChatScreen::row(const QString& key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->second;
}

QStringList ManageChatScreen::shownRows() const {
  QStringList shown;
  for (const QString& key : order_) {
    // isHidden() reads the row's own flag. isVisible() would be false for each row while the page
    // or the group around it is not on screen.
    if (!rows_.at(key)->isHidden()) shown.append(key);
  }
  return shown;
}

// A row whose screen has no route in this container is left out, so a tap cannot lead nowhere.
bool ManageChatScreen::registered(const char* name) const {
  return hasRoute(container_, QString::fromLatin1(name));
}

void ManageChatScreen::refresh() {
  const Strings& strings = strings_;
  // While the account starts again the rows stay as they were; the account that comes back
  // brings the next refresh.
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) return;
  // An account that is being disposed counts as having no chat: the spinner shows and the group of
  // rows is hidden as a whole, with the flags of the single rows untouched.
  const auto chat = !account->disposing() ? account->chats.value(chatId_) : nullptr;
  progress_->setVisible(!chat);
  group_->setVisible(static_cast<bool>(chat));
  if (!chat) return;
  const Standing s = standingIn(*account, *chat);
  // False for a basic group, which therefore gets no statistics, boosts, recent actions or group
  // settings, whatever the account's role.
  const bool backed = static_cast<bool>(s.supergroup);
  const bool ownerOrAdmin = s.owner || s.admin;
  // Each key must have been added in the constructor, as at() throws for one that was not. A call
  // without a subtitle clears the old one. For example, an administrator of a basic group whose
  // only right is canDeleteMessages gets auto_delete, plus administrators and members if their
  // route is registered, and delete if the chat allows it.
  const auto set = [&](const char16_t* key, bool shown, const QString& title, const QString& subtitle = {}) {
    SettingsRow* r = rows_.at(QString::fromUtf16(key));
    r->setVisible(shown);
    r->setTitle(title);
    r->setSubtitle(subtitle);
  };
  using R = ChatAdministratorRights;
  set(u"administrators", registered(routes::admin::Members::kName), strings.t(u"administrators"));
  set(u"members", registered(routes::admin::Members::kName), strings.t(s.channel ? u"subscribers_title" : u"members_title"));
  set(u"welcome_messages", s.holds(&R::canSendWelcomeMessages) && registered(routes::admin::WelcomeMessages::kName),
      strings.t(u"welcome_messages"), strings.t(u"welcome_messages_hint"));
  set(u"permissions", !s.channel && s.holds(&R::canRestrictMembers), strings.t(u"permissions"));
  // Shared by the restricted and banned rows so that the two appear together: the right to
  // restrict, a supergroup behind the chat and the members route are all needed.
  const bool restrictLists = s.holds(&R::canRestrictMembers) && backed && registered(routes::admin::Members::kName);
  set(u"restricted_users", restrictLists, strings.t(u"restricted_users"));
  set(u"banned_users", restrictLists, strings.t(u"banned_users"));
  set(u"invite_links", s.holds(&R::canInviteUsers) && registered(routes::admin::InviteLinks::kName),
      strings.t(u"invite_links"));
  set(u"join_requests", s.holds(&R::canInviteUsers) && registered(routes::admin::JoinRequests::kName),
      strings.t(u"join_requests"));
  // A chat without pending-request info counts as 0, and 0 clears the trailing text: 3 requests
  // show "3", none show nothing.
  const std::int64_t pending = chat->pendingJoinRequests ? chat->pendingJoinRequests->totalCount : 0;
  rows_.at(QStringLiteral("join_requests"))->setTrailingText(pending > 0 ? QString::number(pending) : QString(), 14);
  rows_.at(QStringLiteral("join_requests"))->setTrailingTextStyle(SettingsRow::Tone::Primary);
  set(u"reactions", s.holds(&R::canChangeInfo) && registered(routes::admin::Reactions::kName), strings.t(u"reactions"));
  set(u"profile_colors",
      s.channel && s.holds(&R::canChangeInfo) && registered(routes::settings::ProfileColours::kName),
      strings.t(u"profile_colors"));
  set(u"discussion_group", s.channel && s.owner && registered(routes::admin::DiscussionGroup::kName),
      strings.t(u"discussion_group"), strings.t(s.supergroup && s.supergroup->hasLinkedChat ? u"state_on" : u"off"));
  set(u"auto_delete", s.holds(&R::canChangeInfo) || s.holds(&R::canDeleteMessages), strings.t(u"auto_delete"),
      chat->messageAutoDeleteTime != 0 ? durationLabel(strings, chat->messageAutoDeleteTime) : strings.t(u"off"));
  set(u"statistics", backed && ownerOrAdmin && registered(routes::admin::Statistics::kName), strings.t(u"statistics"));
  set(u"revenue", backed && s.owner && registered(routes::admin::Revenue::kName), strings.t(u"revenue"));
  set(u"gift_notifications", s.channel && s.owner && registered(routes::admin::GiftNotifications::kName),
      strings.t(u"gift_notifications"));
  set(u"affiliate_programs", s.channel && s.owner && registered(routes::admin::AffiliatePrograms::kName),
      strings.t(u"affiliate_programs"));
  set(u"boosts", backed && ownerOrAdmin && registered(routes::admin::Boosts::kName), strings.t(u"boosts"));
  set(u"recent_actions", backed && ownerOrAdmin && registered(routes::admin::EventLog::kName), strings.t(u"recent_actions"));
  set(u"protect_content", s.owner, strings.t(u"protect_content"), strings.t(u"protect_content_hint"));
  // The one place in this code where the switch is moved, so it shows the state the chat really
  // has and not the one last asked for.
  rows_.at(QStringLiteral("protect_content"))->setOn(chat->hasProtectedContent);
  set(u"upgrade_to_supergroup", s.owner && s.basicGroup, strings.t(u"upgrade_to_supergroup"),
      strings.t(u"upgrade_to_supergroup_hint"));
  set(u"delete", chat->canBeDeletedForAllUsers && !account->privateUser(*chat),
      strings.t(s.channel ? u"delete_channel" : u"delete_group"));
  set(u"group_settings", backed && ownerOrAdmin && registered(routes::admin::GroupSettings::kName),
      strings.t(u"group_settings"));
}

// Offers off, 1 day, 7 days and 30 days in seconds (604800 is 7 × 86400), with the chat's present
// time handed in as the current choice. The row's subtitle changes later, when the chat's update
// brings a refresh().
QCoro::Task<void> ManageChatScreen::chooseAutoDelete() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  const auto chat = account ? account->chats.value(chatId_) : nullptr;
  // Covers a missing account as well, since `chat` is null then; `account` can be used from here
  // on.
  if (!chat) co_return;
  auto picking = pickSeconds(this, {0, 86400, 604800, 2592000}, chat->messageAutoDeleteTime);
  const std::optional<std::int64_t> chosen = co_await picking;
  // Tests for a missing answer and not for zero: 0 is a real choice and turns auto-delete off.
  if (!chosen || !isStillShown(self)) co_return;
  const std::int64_t seconds = *chosen;
  // The lambda captures by reference, which works because `account` and `seconds` live in this
  // coroutine's frame until the await below is over.
  auto setting = guard(this, [&] { return AdminActions::setAutoDelete(*account, chatId_, seconds); });
  co_await setting;
}

// Changes no setting itself: the sheet asks for on or off, and the answer is passed on to the
// screen that the route opens.
QCoro::Task<void> ManageChatScreen::chooseGiftNotifications() {
  QPointer<QWidget> self(this);
  const Strings& strings = strings_;
  auto* sheet = new SheetColumn(QStringLiteral("gift_notifications_sheet"));
  sheet->addRow(std::nullopt, strings.t(u"state_on"), true)->setObjectName(QStringLiteral("on"));
  sheet->addRow(std::nullopt, strings.t(u"state_off"), false)->setObjectName(QStringLiteral("off"));
  auto picking = showBottomSheet<bool>(this, sheet);
  const std::optional<bool> enabled = co_await picking;
  // "Off" comes back as a value of false and passes this test; only a sheet closed without a
  // choice stops here.
  if (!enabled || !isStillShown(self)) co_return;
  auto opening = open(this, routes::admin::GiftNotifications{.chat = ChatId(chatId_), .enabled = *enabled});
  co_await opening;
}

// Nothing after the await uses the page, so there is no check that it is still shown. Code added
// after it would need one, as in the methods around it.
QCoro::Task<void> ManageChatScreen::setProtectedContent(bool on) {
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  // The switch follows the chat: TDLib's update of the chat moves it, a failure leaves it.
  auto setting = guard(this, [&] { return account->send(ToggleChatHasProtectedContent(chatId_, on)); });
  co_await setting;
}

QCoro::Task<void> ManageChatScreen::upgrade() {
  QPointer<QWidget> self(this);
  const Strings& strings = strings_;
  ConfirmOptions options;
  options.message = strings.t(u"upgrade_to_supergroup_hint");
  auto asking = confirm(this, strings.t(u"upgrade_to_supergroup"), options);
  if (!co_await asking || !isStillShown(self)) co_return;
  // Read after the question, not before, because the account may have started again while the
  // dialog was open.
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  auto upgrading = guard(this, [&] { return account->send(UpgradeBasicGroupChatToSupergroupChat(chatId_)); });
  const auto upgraded = co_await upgrading;
  // Two layers to test: the outer value is missing when the request failed, and the chat pointer
  // inside may still be null.
  if (!upgraded || !*upgraded || !isStillShown(self)) co_return;
  // The supergroup is a chat with an id of its own, so chatId_ cannot be used to open it.
  const std::int64_t newChatId = (*upgraded)->id;
  // Looked up while this page is still in place, as the pop below takes it away.
  Navigator* navigator = Navigator::of(this);
  // The page that opens the chat outlives this one: ask the window's navigator, not the hub.
  QWidget* anchor = navigator != nullptr ? static_cast<QWidget*>(navigator) : this;
  // Popped first so that the new chat lies on the home page and not on the hub of the group it
  // replaced. Nothing after this line may use the hub's members, which is why the new id is in a
  // local.
  if (navigator != nullptr) navigator->popToHome();
  openChat(anchor, ChatId(newChatId));
}

QCoro::Task<void> ManageChatScreen::deleteChat() {
  QPointer<QWidget> self(this);
  const Strings& strings = strings_;
  // Read before the question, unlike in upgrade(), because the dialog's title depends on the
  // chat's kind. The shared pointer keeps the same account for the request that follows.
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  const auto chat = account ? account->chats.value(chatId_) : nullptr;
  if (!chat) co_return;
  ConfirmOptions options;
  options.message = strings.t(u"delete_for_all_hint");
  options.destructive = true;
  auto asking =
      confirm(this, strings.t(standingIn(*account, *chat).channel ? u"delete_channel" : u"delete_group"), options);
  if (!co_await asking || !isStillShown(self)) co_return;
  auto deleting = guard(this, [&] { return account->send(DeleteChat(chatId_)); });
  const auto deleted = co_await deleting;
  // A failed deletion leaves the user on this page with the rows as they were.
  if (!deleted || !isStillShown(self)) co_return;
  // Goes all the way home, as the pages between may belong to the deleted chat.
  if (Navigator* navigator = Navigator::of(this)) navigator->popToHome();
}

}  // namespace norvel
