/*
 * Builds the signed-in account and the dressed window that the profile tests run in, along with
 * JSON builders for groups, member statuses and user details. ProfileWindow starts a scripted
 * account, announces its chats and groups, registers default answers, and then creates the
 * provider container and the window on top of them. Tests add their own rules afterwards, open
 * pages with open() or push(), and call settle() whenever requests or events should run their
 * course. Teardown goes the other way, from the window to the account, because the upper layers
 * use the lower ones.
 */
#pragma once

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "support/account_restart.h"
#include "support/stand_in_accounts.h"

#include <QVBoxLayout>

#include <mutex>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// The fixture account: one chat of every kind the profile tells apart.
namespace profile_fixture {
// Users, chats and groups are numbered separately, so the same number can stand for a user here
// and a chat below.
constexpr std::int64_t kMe = 1;
constexpr std::int64_t kAnn = 10;
constexpr std::int64_t kBot = 11;
constexpr std::int64_t kSaved = 1;  // the private chat with oneself
// Ann is user 10 but her chat is 100, so a request that carries one id in place of the other fails
// the tests' checks.
constexpr std::int64_t kAnnChat = 100;
constexpr std::int64_t kSecretChat = 101;
constexpr std::int64_t kBotChat = 102;
constexpr std::int64_t kGroupChat = 103;    // a basic group the user is a member of
constexpr std::int64_t kChannelChat = 104;  // a public channel the user has not joined
constexpr std::int64_t kSupergroupChat = 105;
// The ids that the chats refer to: secret chat 101 holds 5, basic group chat 103 holds 7, channel
// chat 104 holds 8 and supergroup chat 105 holds 9.
constexpr std::int64_t kSecretId = 5;
constexpr std::int64_t kBasicGroup = 7;
constexpr std::int64_t kChannel = 8;
constexpr std::int64_t kSupergroup = 9;
}  // namespace profile_fixture

// Gives three shapes: the creator's, the bare one for somebody who left, and one with an end date
// of 0 for everything else. No rights are ever included, so a status that needs them has to be
// built by the caller.
inline Json memberStatus(const char* type) {
  if (std::string(type) == "chatMemberStatusCreator") {
    return {{"@type", type}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", true}};
  }
  if (std::string(type) == "chatMemberStatusLeft") return {{"@type", type}};
  return {{"@type", type}, {"member_until_date", 0}};
}

// Without a username the field stays null and the group is private; with one, the same name is
// both the active and the editable username.
inline Json supergroupJson(std::int64_t id, bool channel, Json status, std::string username = {}) {
  Json usernames = nullptr;
  if (!username.empty()) {
    usernames = {{"@type", "usernames"},
                 {"active_usernames", {username}},
                 {"disabled_usernames", Json::array()},
                 {"editable_username", username},
                 {"collectible_usernames", Json::array()}};
  }
  return Json{{"@type", "supergroup"},    {"id", id},
              {"usernames", usernames},   {"date", 1'600'000'000},
              {"status", status},         {"member_count", 3},
              {"boost_level", 0},         {"is_channel", channel},
              {"has_linked_chat", false}, {"sign_messages", false},
              {"is_forum", false}};
}

// Describes a live group: it is active, and the supergroup id of 0 says that it was never
// upgraded.
inline Json basicGroupJson(std::int64_t id, Json status) {
  return Json{{"@type", "basicGroup"}, {"id", id},          {"member_count", 3},
              {"status", status},      {"is_active", true}, {"upgraded_to_supergroup_id", 0}};
}

// bot_info is null, as for a person; the caller fills it in for a bot. A null birthdate means that
// none is given.
inline Json userFullInfo(std::string bio, Json birthdate = nullptr) {
  return Json{{"@type", "userFullInfo"},
              {"bio", si::formattedText(std::move(bio))},
              {"birthdate", birthdate},
              {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
              {"personal_chat_id", 0},
              {"group_in_common_count", 0},
              {"incoming_paid_message_star_count", 0},
              {"note", nullptr},
              {"bot_info", nullptr}};
}

// Lines of the debug log written while it lives.
struct LogLines {
  // Guards lines, since log lines may come from other threads while a test is calling has().
  std::mutex mutex;
  std::vector<std::string> lines;
  DebugLogSink previous;
  LogLines() {
    // The sink captures this, so the object has to stay where it was built. The mutex member
    // already rules out copying and moving.
    previous = setDebugLogSink([this](std::string_view line) {
      std::lock_guard lock(mutex);
      // The view is good only during the call, so the text is copied.
      lines.emplace_back(line);
    });
  }
  // Puts back the sink that was active before. Objects that overlap therefore have to end in the
  // reverse order of their creation.
  ~LogLines() { setDebugLogSink(previous); }
  bool has(const std::string& start) {
    std::lock_guard lock(mutex);
    for (const std::string& line : lines) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test: "net" finds "net: up" but not "the net".
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

struct ProfileWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 900};
  // Used for Ann's user as well as for the titles of her private and secret chats, so the three
  // agree.
  std::string annFirstName = "Ann";
  std::vector<Override> overrides = {};  // beside the account's
};

// A window as the root view builds one, on the signed-in stand-in account above; the fixture
// chats, groups and the secret chat are in the account's caches.
struct ProfileWindow {
  // Declared first and so destroyed last. The container holds a plain pointer to td.clock, which
  // has to outlive it.
  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account;
  // Takes the account away and gives it back, as while it starts again.
  test::AccountRestart restart;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // These three are borrowed from the dressed window: null until dressWindow has run and not to be
  // used after window is reset.
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;

  explicit ProfileWindow(ProfileWindowOptions options = {}) {
    using namespace profile_fixture;
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Me", .phoneNumber = "998901112233", .online = true});
    script.users = {
        si::user({.id = kAnn, .firstName = options.annFirstName, .phoneNumber = "998907654321", .isContact = true}),
        si::user({.id = kBot, .firstName = "Helper", .username = "helper_bot", .isBot = true})};
    // Built apart from the list so that can_be_reported can be changed before the chat goes into
    // the script.
    Json secret = si::chat({.id = kSecretChat,
                            .type = Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", kSecretId}, {"user_id", kAnn}},
                            .title = options.annFirstName});
    secret["can_be_reported"] = false;
    script.chats = {
        si::chat({.id = kSaved, .type = si::chatTypePrivate(kMe), .title = "Me"}),
        si::chat({.id = kAnnChat, .type = si::chatTypePrivate(kAnn), .title = options.annFirstName}),
        secret,
        si::chat({.id = kBotChat, .type = si::chatTypePrivate(kBot), .title = "Helper"}),
        si::chat({.id = kGroupChat, .type = si::chatTypeBasicGroup(kBasicGroup), .title = "Family"}),
        si::chat({.id = kChannelChat, .type = si::chatTypeSupergroup(kChannel, true), .title = "News"}),
        si::chat({.id = kSupergroupChat, .type = si::chatTypeSupergroup(kSupergroup, false), .title = "Club"})};
    account = td.startSignedIn(script);
    // The chats as TDLib announces them once the list is loaded.
    for (const Json& chat : script.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    // A chat carries only the id of its group or secret chat, so the objects themselves follow
    // here. The user is a plain member of both groups and has left the channel, whose username
    // makes it public.
    for (const Json& update :
         {Json{{"@type", "updateBasicGroup"},
               {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusMember"))}},
          Json{{"@type", "updateSupergroup"},
               {"supergroup", supergroupJson(kChannel, true, memberStatus("chatMemberStatusLeft"), "news")}},
          Json{{"@type", "updateSupergroup"},
               {"supergroup", supergroupJson(kSupergroup, false, memberStatus("chatMemberStatusMember"))}},
          Json{{"@type", "updateSecretChat"},
               {"secret_chat",
                {{"@type", "secretChat"},
                 {"id", kSecretId},
                 {"user_id", kAnn},
                 {"state", {{"@type", "secretChatStateReady"}}},
                 {"is_outbound", true},
                 {"key_hash", ""},
                 {"layer", 144}}}}}) {
      test::StandInAccounts::apply(*account, update);
    }
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    // These are defaults. A test that registers a rule for the same request later overrides them.
    // The year 0 is how TDLib gives a birthday without its year.
    standIn.on("getUserFullInfo")
        .where({{"user_id", kAnn}})
        .answer(userFullInfo("Hi", {{"@type", "birthdate"}, {"day", 1}, {"month", 3}, {"year", 0}}));
    standIn.on("getUserFullInfo").where({{"user_id", kMe}}).answer(userFullInfo(""));
    Json botInfo = userFullInfo("");
    botInfo["bot_info"] = {{"@type", "botInfo"}, {"short_description", ""}, {"description", "I help"}};
    standIn.on("getUserFullInfo").where({{"user_id", kBot}}).answer(botInfo);
    standIn.on("getBasicGroupFullInfo")
        .answer({{"@type", "basicGroupFullInfo"},
                 {"description", "Our family"},
                 {"creator_user_id", kMe},
                 {"members", Json::array()},
                 {"invite_link",
                  {{"@type", "chatInviteLink"},
                   {"invite_link", "https://t.me/+abc"},
                   {"name", ""},
                   {"creator_user_id", kMe},
                   {"is_primary", true}}}});
    // There is no condition on the id, so the channel and the supergroup both get this description
    // and member count.
    standIn.on("getSupergroupFullInfo")
        .answer({{"@type", "supergroupFullInfo"},
                 {"description", "Daily"},
                 {"can_get_members", true},
                 {"member_count", 3}});

    std::vector<Override> overrides = std::move(options.overrides);
    overrides.push_back(restart.ready(account));
    overrides.push_back(clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    settle();
  }
  // The order matters: widgets use the container, and the container's providers use the account.
  // td goes after this body has ended.
  ~ProfileWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  ChatInfoScreen* open(std::int64_t chatId) {
    auto* page = new ChatInfoScreen(*container, navigator, ChatId(chatId));
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would vanish with the temporary lambda at the first suspension.
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          // Held in a named variable, so the pushing task lives in the coroutine's frame for as
          // long as it is awaited.
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "open the profile");
    settle();
    return page;
  }
  // Pushes any page as the profile's screens open theirs.
  template <typename Page>
  Page* push(Page* page) {
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "push a page");
    settle();
    return page;
  }
  // Several rounds are needed because work comes in chains: an answer wakes a coroutine, which may
  // send another request that is answered only in the next round. A longer chain needs a further
  // call.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  // Null when an ordinary page is on top, so a test can also check that no dialog opened.
  QWidget* topDialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // Uses English whatever options.language says, so comparing its result with shown text makes
  // sense only in an English window.
  static QString t(QStringView key) { return Strings(QStringLiteral("en")).t(key); }
};

}  // namespace norvel::testing
