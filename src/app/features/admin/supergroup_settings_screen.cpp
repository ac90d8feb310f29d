/*
 * Builds the settings page of one supergroup or channel and keeps it in step with the account's
 * data. The constructor adds every row hidden; refresh then works out from the supergroup, the
 * account's standing there and the full information which rows to show and with what values.
 * Tapping a row spawns a coroutine that sends a request or opens another flow. A switch that was
 * accepted is remembered in applied_, which overrides the network's value until fresh data
 * arrives, while edits to the full information are followed by loadFull. After a wait, the
 * coroutines check that the screen is still shown before they touch its members.
 */
#include "app/features/admin/supergroup_settings_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/admin/admin_destinations.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/admin/community_screen.h"
#include "app/features/chat/location_picker.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/profile/profile_tabs.h"
#include "app/features/stickers/sticker_set_chooser.h"
#include "app/routes/admin.h"
#include "app/routes/chat.h"
#include "app/routes/profile.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {

constexpr Icon kHub = Icon::Hub, kPlace = Icon::MapPin;
// The largest price TDLib takes when it does not say otherwise.
constexpr std::int64_t kDefaultMaxStars = 100'000;

// A TDLib error and an empty answer both give nullopt, so the tile that shows the name has one
// case to handle. Other exceptions pass through to the provider.
QCoro::Task<std::optional<QString>> stickerSetName(Ref ref, std::int64_t setId) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto asking = account->send(GetStickerSetName(setId));
    const auto answer = co_await asking;
    if (answer) co_return QString::fromStdString(answer->text);
  } catch (const TdException&) {
  }
  co_return std::nullopt;
}

// What the account may do in the supergroup, from its status there.
struct SupergroupStanding {
  // The creator gets the other two flags as well, see standingOf, so a row that tests
  // canChangeInfo or canRestrict needs no separate test for the creator.
  bool creator = false;
  bool canChangeInfo = false;
  bool canRestrict = false;
};

// Only the creator and administrators get anything here. For an administrator each flag comes from
// the matching right, so one with canChangeInfo but without canRestrictMembers gives {false, true,
// false}; a plain member or a missing rights object gives all false.
SupergroupStanding standingOf(const Supergroup& supergroup) {
  SupergroupStanding s;
  s.creator = td_api::is<ChatMemberStatusCreator>(supergroup.status.get());
  const auto* admin = td_api::as<ChatMemberStatusAdministrator>(supergroup.status.get());
  const ChatAdministratorRights* rights = admin != nullptr ? admin->rights.get() : nullptr;
  s.canChangeInfo = s.creator || (rights != nullptr && rights->canChangeInfo);
  s.canRestrict = s.creator || (rights != nullptr && rights->canRestrictMembers);
  return s;
}

// The switches whose value the full information holds; the others are the supergroup's.
bool fromFull(const QString& key) {
  // Splits the keys of applied_ by the source that may overrule them: refresh drops the keys for
  // which this is false when a new supergroup comes, and loadFull drops the rest. The list must
  // match the keys that switchValue reads from full_, or a value set here would be dropped by the
  // wrong source.
  return key == u"history" || key == u"antispam" || key == u"hidden" || key == u"ads";
}

}  // namespace

// The inner lambda copies setId because it runs after the outer call, and the reference it was
// given, are gone.
const Family<std::int64_t, AsyncProvider<std::optional<QString>>> stickerSetNameProvider(
    "stickerSetNameProvider",
    [](const std::int64_t& setId) { return [setId](Ref ref) { return stickerSetName(std::move(ref), setId); }; },
    {.autoDispose = true});

// The order matters: the rows, the spinner and the error box must all exist before the first
// refresh, which looks rows up with at() and uses both widgets without a null check.
SupergroupSettingsScreen::SupergroupSettingsScreen(ProviderContainer& container, const QWidget* context,
                                                   std::int64_t chatId)
    : SettingsPage(PageTitle(), context),
      container_(container),
      strings_(stringsOf(context)),
      chatId_(chatId),
      account_(container.read(accountProvider)) {
  setObjectName(QStringLiteral("supergroupSettings"));
  // After each refresh one of nothing_ and group_ is visible and the other hidden, depending on
  // whether the supergroup is held.
  nothing_ = new Label(strings_.t(u"nothing_here"));
  nothing_->setAlignment(Qt::AlignCenter);
  nothing_->setMinimumHeight(200);
  setInk(nothing_, Ink::Hint);
  body()->insertWidget(0, nothing_);
  group_ = new SettingsGroup(QString(), {});
  body()->insertWidget(1, group_);

  // The handler is attached after addRow because it needs the row itself: it reads the switch at
  // the moment of the tap and asks for the opposite. The key must be one that toggle and
  // switchValue both know, as toggle sends nothing for an unknown key and switchValue reports it
  // as off.
  const auto toggleRow = [this](const QString& key, const char16_t* title, const char16_t* hint) {
    SettingsRow* r = addRow(key, title, hint, true);
    r->setHandler([this, key, r] { spawn(toggle(key, !r->isOn()), "supergroup switch"); });
  };
  toggleRow(QStringLiteral("sign"), u"sign_messages", u"sign_messages_hint");
  toggleRow(QStringLiteral("profile"), u"show_author_profile", u"show_author_profile_hint");
  toggleRow(QStringLiteral("direct"), u"channel_direct_messages", u"channel_direct_messages_hint");
  addRow(QStringLiteral("direct_price"), u"channel_direct_messages_price", nullptr, false,
         [this] { spawn(setDirectMessagePrice(), "direct message price"); });
  toggleRow(QStringLiteral("history"), u"history_for_new_members", u"history_for_new_members_hint");
  toggleRow(QStringLiteral("join_send"), u"join_to_send", u"join_to_send_hint");
  toggleRow(QStringLiteral("antispam"), u"aggressive_antispam", u"aggressive_antispam_hint");
  toggleRow(QStringLiteral("hidden"), u"hide_members", u"hide_members_hint");
  toggleRow(QStringLiteral("forum"), u"topics_mode", u"topics_mode_hint");
  toggleRow(QStringLiteral("join_request"), u"approve_new_members", u"approve_new_members_hint");
  // The id is looked up at each tap, not when the row is built, since the supergroup may not be
  // held yet at that time.
  addRow(QStringLiteral("usernames"), u"usernames", nullptr, false, [this] {
    if (const auto id = supergroupId()) {
      spawn(runFlow(openerOf(routes::profile::Usernames{.supergroupId = *id}), false), "usernames");
    }
  });
  addRow(QStringLiteral("sticker_set"), u"group_sticker_set", nullptr, false,
         [this] { spawn(chooseStickerSet(false), "sticker set"); });
  addRow(QStringLiteral("emoji_set"), u"group_emoji_set", nullptr, false,
         [this] { spawn(chooseStickerSet(true), "emoji set"); });
  toggleRow(QStringLiteral("translate"), u"auto_translation", u"auto_translation_hint");
  toggleRow(QStringLiteral("ads"), u"channel_ads", u"channel_ads_hint");
  addRow(QStringLiteral("main_tab"), u"main_profile_tab", nullptr, false,
         [this] { spawn(pickMainTab(), "main profile tab"); });
  SettingsRow* community = addRow(QStringLiteral("community"), u"community", nullptr, false,
                                  [this] { spawn(openCommunity(), "community"); });
  community->setLeading(kHub, SettingsRow::Tone::Primary);
  SettingsRow* location = addRow(QStringLiteral("location"), u"group_location", nullptr, false,
                                 [this] { spawn(setLocation(), "group location"); });
  location->setLeading(kPlace, SettingsRow::Tone::Primary);
  // Reloads when the flow ends, because the boost count is part of the full information, which
  // changes here only through loadFull.
  addRow(QStringLiteral("boost"), u"boost_unrestrict", nullptr, false, [this] {
    const auto id = supergroupId();
    if (!id) return;
    spawn(runFlow(openerOf(routes::admin::UnrestrictBoosts{
                      .supergroupId = *id, .count = full_ ? std::int64_t(full_->unrestrictBoostCount) : 0}),
                  true),
          "unrestrict boosts");
  });
  // No reload is asked for: the price shown is read from the supergroup, whose changes already
  // lead to refresh. If no supergroup is held the flow starts from 0.
  addRow(QStringLiteral("message_price"), u"group_message_price", nullptr, false, [this] {
    const auto held = supergroup();
    spawn(runFlow(openerOf(routes::admin::MessagePrice{
                      .chat = ChatId(chatId_), .count = held ? std::int64_t(held->paidMessageStarCount) : 0}),
                  false),
          "message price");
  });
  addRow(QStringLiteral("broadcast"), u"broadcast_group", u"broadcast_group_hint", false,
         [this] { spawn(makeBroadcastGroup(), "broadcast group"); });
  addRow(QStringLiteral("emoji_status"), u"channel_emoji_status", u"channel_emoji_status_hint", false, [this] {
    spawn(runFlow(openerOf(routes::admin::EmojiStatus{ChatId(chatId_)}), false), "emoji status");
  });

  // The spinner and the error box go into the group after the rows but not into rows_ or order_,
  // so refresh and shownRows treat them separately.
  loading_ = new BusySpinner;
  loading_->setObjectName(QStringLiteral("loading"));
  loading_->setFixedHeight(56);
  group_->insertChild(group_->childCount(), loading_);
  // Retrying runs loadFull again, which clears loadFailed_ and so swaps the box for the spinner.
  const RetryBox retry = makeRetryBox(context, QStringLiteral("load_error"), Qt::AlignLeft,
                                      [this] { spawn(loadFull(), "supergroup full info"); });
  loadError_ = retry.box;
  loadErrorText_ = retry.text;
  group_->insertChild(group_->childCount(), loadError_);

  for (const bool emoji : {false, true}) {
    SettingsRow* tile = rows_.at(emoji ? QStringLiteral("emoji_set") : QStringLiteral("sticker_set"));
    // Index 0 is the sticker set and 1 the emoji set. The watch depends on the provider of the
    // current set id only; full_ is a plain member that it cannot observe, which is why loadFull
    // calls updateNow on both watches.
    setNames_[emoji ? 1 : 0] = new ViewWatch(tile, container_, [this, tile, emoji](ViewWatch& w) {
      const std::int64_t setId = full_ ? (emoji ? full_->customEmojiStickerSetId : full_->stickerSetId) : 0;
      // An id of 0 means no set is chosen, so no name is asked for. It is also the value used
      // before the full information has come, when both tiles are still hidden.
      if (setId == 0) {
        tile->setSubtitle(strings_.t(u"none"));
        return;
      }
      const AsyncValue<std::optional<QString>> name = w.watch(stickerSetNameProvider(setId));
      // The ellipsis stands in whenever there is no name to show, whether the answer is still
      // awaited or came back as nullopt.
      tile->setSubtitle(name.hasValue() && name.value() ? *name.value() : QStringLiteral("…"));
    });
  }
  // The watched value itself is not used: the watch exists to run refresh, which reads the chat
  // again through supergroup().
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(chatProvider(chatId_));
    refresh();
  });
  if (account_)
    groupChanges_ = account_->chatRevision(ChatId(chatId_)).listen(this, [this](const std::int64_t&) { refresh(); });
  // Must stay last. A QCoro task starts running at once, so loadFull reaches its first refresh
  // before the constructor returns.
  spawn(loadFull(), "supergroup full info");
}

// The key names the row in rows_, in order_ and as its object name, and must be unique: for a
// repeated key rows_ would keep the first row while order_ listed the key twice. The row starts
// hidden and is shown by refresh once its conditions hold.
SettingsRow* SupergroupSettingsScreen::addRow(const QString& key, const char16_t* title, const char16_t* hint,
                                              bool isSwitch, std::function<void()> onTap) {
  auto* r =
      new SettingsRow(strings_, title, hint, isSwitch ? SettingsRow::Trailing::Switch : SettingsRow::Trailing::Chevron);
  r->setObjectName(key);
  if (onTap) r->setHandler(std::move(onTap));
  r->setVisible(false);
  group_->insertChild(group_->childCount(), r);
  rows_.emplace(key, r);
  order_.append(key);
  return r;
}

// Gives null for an unknown key, unlike the at() lookups in refresh, which throw.
SettingsRow* SupergroupSettingsScreen::row(const QString& key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->second;
}

// Follows order_, the order of insertion, because rows_ is a map sorted by key. isHidden tells the
// row's own flag, so a row counts as shown even while the page or the group around it is not
// visible.
QStringList SupergroupSettingsScreen::shownRows() const {
  QStringList shown;
  for (const QString& key : order_) {
    if (!rows_.at(key)->isHidden()) shown.append(key);
  }
  if (!loading_->isHidden()) shown.append(QStringLiteral("loading"));
  return shown;
}

// Looked up anew on each call, so callers see the latest object. Null when there is no account,
// when the chat is not held, or when supergroupOf finds none for it; holding a result therefore
// also proves that account_ is set.
std::shared_ptr<const Supergroup> SupergroupSettingsScreen::supergroup() const {
  if (!account_) return nullptr;
  const auto chat = account_->chats.value(chatId_);
  return chat ? account_->supergroupOf(*chat) : nullptr;
}

// The coroutines take the id once before their first wait and keep using that copy, as the
// supergroup may no longer be held afterwards.
std::optional<std::int64_t> SupergroupSettingsScreen::supergroupId() const {
  const auto held = supergroup();
  return held ? std::optional<std::int64_t>(held->id) : std::nullopt;
}

// Rows that lead to another screen are hidden when its route is not registered, so a tap does not
// ask for a missing route.
bool SupergroupSettingsScreen::registered(const char* name) const {
  return hasRoute(container_, QString::fromLatin1(name));
}

// Three sources in order: what was set here, then the supergroup, then the full information. After
// toggle("forum", true) succeeds, applied_ holds true and wins even while held->isForum is still
// false; when a new supergroup object arrives, refresh drops the entry and isForum decides again.
bool SupergroupSettingsScreen::switchValue(const QString& key) const {
  if (const auto it = applied_.find(key); it != applied_.end()) return it->second;
  const auto held = supergroup();
  if (!held) return false;
  if (key == u"sign") return held->signMessages;
  if (key == u"profile") return held->showMessageSender;
  if (key == u"direct") return held->hasDirectMessagesGroup;
  if (key == u"join_send") return held->joinToSendMessages;
  if (key == u"forum") return held->isForum;
  if (key == u"join_request") return held->joinByRequest;
  if (key == u"translate") return held->hasAutomaticTranslation;
  // The keys below need the full information and read as off until it is loaded. They are the same
  // four that fromFull lists.
  if (!full_) return false;
  if (key == u"history") return full_->isAllHistoryAvailable;
  if (key == u"antispam") return full_->hasAggressiveAntiSpamEnabled;
  if (key == u"hidden") return full_->hasHiddenMembers;
  if (key == u"ads") return full_->canHaveSponsoredMessages;
  return false;
}

// Recomputes the whole page from the current state and sends nothing, so it can be called after
// any change and as often as needed.
void SupergroupSettingsScreen::refresh() {
  const auto held = supergroup();
  setTitle(held ? strings_.t(u"group_settings") : QString());
  nothing_->setVisible(!held);
  group_->setVisible(static_cast<bool>(held));
  // The rows keep their last state, out of sight inside the hidden group.
  if (!held) return;
  // Compares the objects' addresses, not their contents: a new object means new data. Because
  // seenSupergroup_ keeps the old one alive, a new supergroup cannot turn up at the same address
  // and be missed.
  if (held != seenSupergroup_) {
    // A fresh supergroup from the network: its values replace what was set here.
    if (seenSupergroup_) std::erase_if(applied_, [](const auto& entry) { return !fromFull(entry.first); });
    seenSupergroup_ = held;
  }
  const SupergroupStanding s = standingOf(*held);
  const bool channel = held->isChannel;
  const bool group = !channel;
  const bool loaded = static_cast<bool>(full_);
  // The two counts serve different ends: allNames decides whether the row is shown and activeNames
  // is the number on it. With one active and one disabled name the row appears and reads 1; with a
  // single name there is nothing to arrange and it stays hidden.
  const std::size_t activeNames = held->usernames ? held->usernames->activeUsernames.size() : 0;
  const std::size_t allNames = held->usernames ? activeNames + held->usernames->disabledUsernames.size() : 0;
  const auto show = [this](const char16_t* key, bool shown) { rows_.at(QString::fromUtf16(key))->setVisible(shown); };
  // Sets the switch even when the row is hidden, so it already has the right position when it
  // appears.
  const auto showSwitch = [this](const char16_t* key, bool shown) {
    const QString name = QString::fromUtf16(key);
    SettingsRow* r = rows_.at(name);
    r->setVisible(shown);
    r->setOn(switchValue(name));
  };
  showSwitch(u"sign", channel && s.canChangeInfo);
  // Tests switchValue, not held->signMessages, so that the row follows the signature switch as
  // soon as toggle has recorded it, without waiting for the network. The price row below follows
  // the direct messages switch in the same way.
  showSwitch(u"profile", channel && s.canChangeInfo && switchValue(QStringLiteral("sign")));
  showSwitch(u"direct", channel && s.canChangeInfo);
  show(u"direct_price", channel && s.canChangeInfo && switchValue(QStringLiteral("direct")));
  showSwitch(u"history", group && s.canChangeInfo && loaded);
  // A linked chat brings this row in and takes the topics row out: joining before sending is
  // offered only with one, topics only without one.
  showSwitch(u"join_send", group && s.canRestrict && held->hasLinkedChat);
  showSwitch(u"antispam", group && s.canRestrict && loaded && full_->canToggleAggressiveAntiSpam);
  showSwitch(u"hidden", group && loaded && full_->canHideMembers);
  showSwitch(u"forum", group && s.creator && !held->hasLinkedChat);
  // Needs a linked chat or at least one active username; disabled usernames do not count.
  showSwitch(u"join_request", group && s.canRestrict && (held->hasLinkedChat || activeNames > 0));
  show(u"usernames", held->usernames && s.canChangeInfo && allNames > 1 && registered(routes::profile::Usernames::kName));
  rows_.at(QStringLiteral("usernames"))->setTrailingText(QString::number(activeNames));
  const bool stickers = loaded && full_->canSetStickerSet && s.canChangeInfo;
  show(u"sticker_set", stickers);
  show(u"emoji_set", stickers);
  showSwitch(u"translate", channel && s.canChangeInfo);
  showSwitch(u"ads", channel && s.creator && loaded);
  show(u"main_tab", channel && s.canChangeInfo && loaded);
  if (loaded) {
    rows_.at(QStringLiteral("main_tab"))
        ->setSubtitle(strings_.t(profileTabLabel(full_->mainProfileTab.get()).value_or(QStringLiteral("auto"))));
  }
  const bool hasCommunity = loaded && full_->communityId != 0;
  // An existing community is shown to everyone who sees the page, while the offer to create one is
  // for the creator alone.
  show(u"community", loaded && (hasCommunity || s.creator));
  if (loaded) {
    SettingsRow* r = rows_.at(QStringLiteral("community"));
    r->setTitle(strings_.t(hasCommunity ? u"community" : u"community_create"));
    // Only the account's held communities are consulted, so the subtitle stays empty when this one
    // is not among them.
    const auto cached = hasCommunity ? account_->communities.value(full_->communityId) : nullptr;
    r->setSubtitle(hasCommunity ? (cached ? QString::fromStdString(cached->name) : QString())
                                : strings_.t(u"community_create_hint"));
  }
  show(u"location", loaded && full_->canSetLocation && held->hasLocation && registered(routes::chat::LocationPicker::kName));
  if (loaded) {
    rows_.at(QStringLiteral("location"))
        ->setSubtitle(full_->location ? QString::fromStdString(full_->location->address) : strings_.t(u"none"));
  }
  show(u"boost", group && s.canRestrict && loaded && registered(routes::admin::UnrestrictBoosts::kName));
  if (loaded) {
    rows_.at(QStringLiteral("boost"))
        ->setSubtitle(full_->unrestrictBoostCount > 0 ? QString::number(full_->unrestrictBoostCount)
                                                      : strings_.t(u"off"));
  }
  show(u"message_price", group && loaded && full_->canEnablePaidMessages && registered(routes::admin::MessagePrice::kName));
  // The price comes from the supergroup, so it can be set before the full information is there: 50
  // reads "50 ⭐" and 0 reads as free.
  rows_.at(QStringLiteral("message_price"))
      ->setSubtitle(held->paidMessageStarCount > 0 ? QString::number(held->paidMessageStarCount) + QStringLiteral(" ⭐")
                                                   : strings_.t(u"free"));
  show(u"broadcast", s.creator && group && !held->isBroadcastGroup);
  show(u"emoji_status", channel && s.canChangeInfo && registered(routes::admin::EmojiStatus::kName));
  // Once full_ is set neither of the two is shown again, since a later failed load keeps the old
  // information and reports itself in a message.
  loading_->setVisible(!loaded && !loadFailed_);
  loadError_->setVisible(!loaded && loadFailed_);
}

// Used for the first load, for the retry and after edits. The first refresh brings up the spinner
// if nothing is loaded yet; on a reload full_ stays in place, so the rows do not vanish while
// waiting.
QCoro::Task<void> SupergroupSettingsScreen::loadFull() {
  const auto id = supergroupId();
  if (!id || !account_) co_return;
  // Becomes null if the screen is destroyed during the wait, so it has to be checked before any
  // member is used.
  QPointer<QWidget> self(this);
  loadFailed_ = false;
  refresh();
  std::shared_ptr<const SupergroupFullInfo> answer;
  try {
    auto reading = AdminActions::supergroupInfo(*account_, *id);
    answer = co_await reading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!isStillShown(self)) co_return;
    // Only TDLib failures are shown to the user; anything else goes on to the caller. The failure
    // is held as an exception_ptr so that it can be tested, shown or thrown again.
    if (!asTdFailure(failure)) std::rethrow_exception(failure);
    if (!full_) {
      // Nothing to show yet: the reason stays in place, with a way to ask again.
      loadErrorText_->setText(errorText(this, failure));
      loadFailed_ = true;
    } else {
      showError(this, failure);
    }
    refresh();
    co_return;
  }
  if (!isStillShown(self) || !answer) co_return;
  full_ = std::move(answer);
  // The network's values of the full information replace what was set here.
  std::erase_if(applied_, [](const auto& entry) { return fromFull(entry.first); });
  // Has to come after full_ is replaced, as the watches read the set ids from it.
  for (ViewWatch* names : setNames_) names->updateNow();
  refresh();
}

// The key is taken by value because the coroutine uses it again after the request. Each branch
// sends its own request, and only if that yields a result is the value recorded in applied_;
// otherwise the next refresh still shows the old one.
QCoro::Task<void> SupergroupSettingsScreen::toggle(QString key, bool value) {
  const auto id = supergroupId();
  if (!id || !account_) co_return;
  QPointer<QWidget> self(this);
  const std::int64_t sg = *id;
  TelegramAccount& account = *account_;
  std::optional<std::shared_ptr<const Ok>> done;
  if (key == u"sign") {
    // Signatures and the author's profile travel in one request, so each branch must also supply
    // the other value. Turning signatures off sends false for both; turning them on keeps the
    // profile setting as it was. Turning the profile on or off always sends signatures as on,
    // because that row is shown only while they are.
    const bool showSender = value ? switchValue(QStringLiteral("profile")) : false;
    auto sending = guard(this, [&] { return AdminActions::setSignMessages(account, sg, showSender, value); });
    done = co_await sending;
  } else if (key == u"profile") {
    auto sending = guard(this, [&] { return AdminActions::setSignMessages(account, sg, value, true); });
    done = co_await sending;
  } else if (key == u"direct") {
    // The last argument is the price in stars: switching direct messages on here starts them at 0,
    // and setDirectMessagePrice sets another amount.
    auto sending = guard(this, [&] { return account.send(SetChatDirectMessagesGroup(chatId_, value, 0)); });
    done = co_await sending;
  } else if (key == u"history") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupIsAllHistoryAvailable(sg, value)); });
    done = co_await sending;
  } else if (key == u"join_send") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupJoinToSendMessages(sg, value)); });
    done = co_await sending;
  } else if (key == u"antispam") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupHasAggressiveAntiSpamEnabled(sg, value)); });
    done = co_await sending;
  } else if (key == u"hidden") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupHasHiddenMembers(sg, value)); });
    done = co_await sending;
  } else if (key == u"forum") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupIsForum(sg, value, false)); });
    done = co_await sending;
  } else if (key == u"join_request") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupJoinByRequest(sg, value, 0, false)); });
    done = co_await sending;
  } else if (key == u"translate") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupHasAutomaticTranslation(sg, value)); });
    done = co_await sending;
  } else if (key == u"ads") {
    auto sending = guard(this, [&] { return account.send(ToggleSupergroupCanHaveSponsoredMessages(sg, value)); });
    done = co_await sending;
  } else {
    co_return;
  }
  if (!done || !isStillShown(self)) co_return;
  applied_[key] = value;
  refresh();
  // These values belong to the full information, so they are read back; loadFull then drops their
  // entries in applied_ and the network's values take over. The ads switch is not in this list and
  // keeps its entry until some other loadFull succeeds.
  if (key == u"history" || key == u"antispam" || key == u"hidden") {
    auto reloading = loadFull();
    co_await reloading;
  }
}

QCoro::Task<void> SupergroupSettingsScreen::setDirectMessagePrice() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::int64_t most = kDefaultMaxStars;
  if (const auto option = account_->options.value("paid_message_star_count_max")) {
    // An option of another type is ignored and the default limit stays.
    if (const auto* integer = td_api::as<OptionValueInteger>(option.get())) most = integer->value;
  }
  QString entered;
  std::int64_t stars = 0;
  // Asked again until the price is a whole number in range or the prompt is cancelled.
  for (;;) {
    PromptOptions options;
    options.keyboard = KeyboardKind::Number;
    // The rejected text is offered again for correction. With a limit of 100000, "0" and "100000"
    // are accepted, while "100001", "-1", "abc" and an empty answer bring the message and a new
    // prompt.
    options.initial = entered;
    auto asking = promptText(this, QStringLiteral("⭐"), strings_.t(u"channel_direct_messages_price"), options);
    const std::optional<QString> answer = co_await asking;
    if (!answer || !isStillShown(self)) co_return;
    bool number = false;
    stars = answer->toLongLong(&number);
    if (number && stars >= 0 && stars <= most) break;
    entered = *answer;
    showToast(this, strings_.t(u"number_out_of_range", {{QStringLiteral("max"), QString::number(most)}}));
  }
  // The request carries the on state together with the price, so it is always sent as true; the
  // row is shown only while direct messages are on.
  auto sending = guard(this, [&] { return account_->send(SetChatDirectMessagesGroup(chatId_, true, stars)); });
  co_await sending;
}

// The type limits the chooser to custom emoji or regular sets. The chosen id is kept in the full
// information, so the reload at the end is what brings the new name onto the tile.
QCoro::Task<void> SupergroupSettingsScreen::chooseStickerSet(bool emoji) {
  const auto id = supergroupId();
  if (!id || !account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const StickerType> type;
  if (emoji) {
    type = std::make_shared<const StickerTypeCustomEmoji>();
  } else {
    type = std::make_shared<const StickerTypeRegular>();
  }
  auto picking = pickInstalledStickerSet(this, type);
  const std::optional<std::int64_t> picked = co_await picking;
  if (!picked || !isStillShown(self)) co_return;
  const std::int64_t setId = *picked;
  const std::int64_t sg = *id;
  if (emoji) {
    auto setting = guard(this, [&] { return account_->send(SetSupergroupCustomEmojiStickerSet(sg, setId)); });
    co_await setting;
  } else {
    auto setting = guard(this, [&] { return account_->send(SetSupergroupStickerSet(sg, setId)); });
    co_await setting;
  }
  if (!isStillShown(self)) co_return;
  auto reloading = loadFull();
  co_await reloading;
}

// Runs in three steps: pick a place, confirm or type its address, send both. Leaving either of the
// first two steps ends it with nothing sent.
QCoro::Task<void> SupergroupSettingsScreen::setLocation() {
  QPointer<QWidget> self(this);
  auto picking = open(this, routes::chat::LocationPicker{ChatId(chatId_)});
  const std::optional<LocationChoice> picked = co_await picking;
  if (!picked || !isStillShown(self)) co_return;
  const LocationChoice* choice = &*picked;
  double latitude = 0;
  double longitude = 0;
  QString address;
  // A bare point has no address, so the prompt opens empty; a venue fills in its own. Any other
  // choice, or a venue without a location, ends the flow.
  if (const auto* point = std::get_if<PointChoice>(choice)) {
    latitude = point->latitude;
    longitude = point->longitude;
  } else if (const auto* venue = std::get_if<VenueChoice>(choice); venue && venue->venue && venue->venue->location) {
    latitude = venue->venue->location->latitude;
    longitude = venue->venue->location->longitude;
    address = QString::fromStdString(venue->venue->address);
  } else {
    co_return;
  }
  PromptOptions options;
  options.initial = address;
  auto asking = promptText(this, strings_.t(u"address"), strings_.t(u"group_location"), options);
  const std::optional<QString> answer = co_await asking;
  // An address is required: one of blanks only counts as none and ends the flow. What is sent is
  // trimmed, so " Main Square 1 " becomes "Main Square 1".
  if (!answer || answer->trimmed().isEmpty() || !isStillShown(self) || !account_) co_return;
  const auto location = std::make_shared<const ChatLocation>(std::make_shared<const Location>(latitude, longitude, 0),
                                                             answer->trimmed().toStdString());
  auto setting = guard(this, [&] { return account_->send(SetChatLocation(chatId_, location)); });
  co_await setting;
  if (!isStillShown(self)) co_return;
  auto reloading = loadFull();
  co_await reloading;
}

QCoro::Task<void> SupergroupSettingsScreen::pickMainTab() {
  const auto id = supergroupId();
  if (!id || !account_) co_return;
  QPointer<QWidget> self(this);
  // Stays empty when no tab is set or nothing is loaded yet, and then no row in the sheet is
  // ticked.
  const std::optional<QString> current = full_ ? profileTabLabel(full_->mainProfileTab.get()) : std::nullopt;
  auto* sheet = new SheetColumn(QStringLiteral("main_tab_sheet"));
  const std::vector<ProfileTabEntry>& tabs = profileTabs();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const QString key = QString::fromUtf16(tabs[i].key);
    // The value a row returns is its index in tabs, which the code after the sheet uses to find
    // the kind again; the range is checked there before the index is used.
    SheetRow* r = sheet->addRow(MessageGlyph::CheckCircle, strings_.t(tabs[i].key), static_cast<int>(i));
    r->setObjectName(key);
    r->setGlyphInk(SheetRow::Ink::Primary);
    r->setGlyphShown(current && *current == key);
  }
  auto picking = showBottomSheet<int>(this, sheet);
  const std::optional<int> picked = co_await picking;
  if (!picked || *picked < 0 || static_cast<std::size_t>(*picked) >= tabs.size() || !isStillShown(self)) co_return;
  const auto tab = profileTabOfKind(tabs[static_cast<std::size_t>(*picked)].kind);
  if (!tab) co_return;
  const std::int64_t sg = *id;
  auto setting = guard(this, [&] { return account_->send(SetSupergroupMainProfileTab(sg, tab)); });
  co_await setting;
  if (!isStillShown(self)) co_return;
  auto reloading = loadFull();
  co_await reloading;
}

// Needs the full information, as its communityId decides between opening the community and
// creating one. Both ways end in a reload, since either may have changed which community the group
// belongs to.
QCoro::Task<void> SupergroupSettingsScreen::openCommunity() {
  if (!full_ || !account_) co_return;
  QPointer<QWidget> self(this);
  if (full_->communityId != 0) {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) co_return;
    auto showing = navigator->push(new CommunityScreen(container_, this, full_->communityId));
    co_await showing;
  } else {
    const auto chat = account_->chats.value(chatId_);
    auto creating = createCommunityFor(this, account_, chatId_, chat ? QString::fromStdString(chat->title) : QString());
    co_await creating;
  }
  if (!isStillShown(self)) co_return;
  auto reloading = loadFull();
  co_await reloading;
}

// The request takes only the id and no on or off value, so it goes one way, hence the confirmation
// marked as destructive. Nothing is reloaded: the row disappears when a supergroup with
// isBroadcastGroup set arrives and refresh runs.
QCoro::Task<void> SupergroupSettingsScreen::makeBroadcastGroup() {
  const auto id = supergroupId();
  if (!id || !account_) co_return;
  QPointer<QWidget> self(this);
  ConfirmOptions options;
  options.message = strings_.t(u"broadcast_group_confirm");
  options.destructive = true;
  auto asking = confirm(this, strings_.t(u"broadcast_group"), options);
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::int64_t sg = *id;
  auto sending = guard(this, [&] { return account_->send(ToggleSupergroupIsBroadcastGroup(sg)); });
  co_await sending;
}

// Takes the opener by value so that it lives in the coroutine until the flow ends. Pass true for
// reload when the flow edits something that the page reads from full_; values of the supergroup
// arrive by themselves.
QCoro::Task<void> SupergroupSettingsScreen::runFlow(RouteOpener flow, bool reload) {
  QPointer<QWidget> self(this);
  auto running = flow.open(this);
  co_await running;
  if (!reload || !isStillShown(self)) co_return;
  auto reloading = loadFull();
  co_await reloading;
}

}  // namespace norvel
