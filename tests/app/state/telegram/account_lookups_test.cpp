/*
 * Checks what TelegramAccount answers from its cache and when it turns to TDLib. State is fed in
 * as TDLib updates in JSON through apply, after which the lookups are called directly; the
 * asynchronous ones run against scripted answers, and the recorded requests show what was really
 * sent. Compile-time checks in between pin down which id types the functions accept. Updates for
 * users and groups are separate from the chat itself, so a test has to apply both where an answer
 * depends on both.
 */
#include "account_test_support.h"
#include "app/state/telegram/chat_list_snapshot.h"

namespace norvel {
namespace {

using namespace testing;

class AccountLookupsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
  }

  // Returns what the cache holds for the chat right after the update. Tests that change a chat
  // later read account->chats again instead of relying on this pointer.
  td_api::Chat::Ptr addChat(const Json& json) {
    apply(si::updateNewChat(json));
    return account->chats.value(json["id"].get<std::int64_t>());
  }
};

// The account's lookups take the kind of id they name: a user's where a chat's is asked for,
// or a bare number, does not compile.
static_assert(std::is_same_v<decltype(std::declval<const TelegramAccount&>().myId()), UserId>);
// The positive check gives the negative ones their meaning: without it, a "not invocable" could
// also hold because of a changed parameter list.
static_assert(std::is_invocable_v<decltype(&TelegramAccount::getChat), TelegramAccount&, ChatId>);
static_assert(!std::is_invocable_v<decltype(&TelegramAccount::getChat), TelegramAccount&, UserId>);
static_assert(!std::is_invocable_v<decltype(&TelegramAccount::getUser), TelegramAccount&, ChatId>);
static_assert(!std::is_invocable_v<decltype(&TelegramAccount::getUser), TelegramAccount&, std::int64_t>);
// Both arguments are bare numbers here; the calls further down pass a FileId and a plain priority.
static_assert(
    !std::is_invocable_v<decltype(&TelegramAccount::downloadFile), TelegramAccount&, std::int64_t, std::int64_t>);
// Marking as read goes by chat, so a message's id must be turned away although it too wraps a
// number.
static_assert(!std::is_invocable_v<AccountCacheAccess::MarkReadLocally, TelegramAccount&, MessageId>);
// The update handling marks and changes a chat by its id.
static_assert(std::is_invocable_v<AccountCacheAccess::MarkChat, TelegramAccount&, ChatId, bool>);
static_assert(!std::is_invocable_v<AccountCacheAccess::MarkChat, TelegramAccount&, std::int64_t, bool>);
static_assert(!std::is_invocable_v<AccountCacheAccess::ClearChatAction, TelegramAccount&, std::int64_t, std::int64_t>);
static_assert(!std::is_invocable_v<AccountCacheAccess::SetPosition, TelegramAccount&, std::int64_t,
                                   std::shared_ptr<const td_api::ChatPosition>>);

// Works on its own copy and adds or replaces one top-level key. A nested object is replaced as a
// whole, not merged.
Json withKey(Json json, const std::string& key, Json value) {
  json[key] = std::move(value);
  return json;
}

TEST_F(AccountLookupsTest, NamesOfUsersAndSenders) {
  apply(si::updateUser(si::user({.id = 1, .firstName = "Ann", .lastName = ""})));
  // The stray spaces sit at the outer ends: " Bo" and "Li " are joined by a space and trimmed to
  // "Bo Li". Ann's empty last name must leave no trailing space either.
  apply(si::updateUser(si::user({.id = 2, .firstName = " Bo", .lastName = "Li "})));
  // The deleted type outweighs the first name that is still present.
  apply(si::updateUser(withKey(si::user({.id = 3, .firstName = "Gone"}), "type", {{"@type", "userTypeDeleted"}})));
  addChat(chatWith(-100, si::chatTypeSupergroup(4, true), 1));
  EXPECT_EQ(account->userName(UserId(1)), "Ann");
  EXPECT_EQ(account->userName(UserId(2)), "Bo Li");
  EXPECT_EQ(account->userName(UserId(3)), "Deleted Account");
  // User 4 was never sent, and an unknown user gives an empty name rather than a placeholder.
  EXPECT_EQ(account->userName(UserId(4)), "");
  const auto userSender = decode<td_api::MessageSender>(si::messageSenderUser(2));
  const auto chatSender = decode<td_api::MessageSender>(si::messageSenderChat(-100));
  const auto unknownChat = decode<td_api::MessageSender>(si::messageSenderChat(-101));
  EXPECT_EQ(account->senderName(userSender.get()), "Bo Li");
  // The name is the cached chat's own and is not made up from the id, as the uncached chat -101
  // below gives an empty string.
  EXPECT_EQ(account->senderName(chatSender.get()), "Chat -100");
  EXPECT_EQ(account->senderName(unknownChat.get()), "");
  EXPECT_EQ(account->senderName(nullptr), "");
}

TEST_F(AccountLookupsTest, SavedMessagesNeedsMyIdFirst) {
  // The chat with user 9 is cached before the account knows its own id. Until then myId() is 0 and
  // no chat may pass for Saved Messages.
  const auto self = addChat(chatWith(9, si::chatTypePrivate(9), 1));
  EXPECT_EQ(account->myId().value(), 0);
  EXPECT_FALSE(account->isSavedMessages(*self));
  apply(si::updateOption("my_id", si::optionValueInteger(9)));
  EXPECT_TRUE(account->isSavedMessages(*self));
  // Knowing the id is not enough for me(): it stays null until the user with that id is cached
  // too.
  EXPECT_FALSE(account->me());
  apply(si::updateUser(si::user({.id = 9, .firstName = "Me"})));
  ASSERT_TRUE(account->me());
  EXPECT_EQ(account->me()->firstName, "Me");
}

TEST_F(AccountLookupsTest, WhoMayWrite) {
  // These are the chat's own permissions. In the table they mostly say the opposite of the
  // expected answer, so that a row passes only if the member's status, the user or the secret
  // chat's state decides.
  const Json canWrite = Json{{"@type", "chatPermissions"}, {"can_send_basic_messages", true}};
  const Json cannotWrite = Json{{"@type", "chatPermissions"}, {"can_send_basic_messages", false}};
  const Json postRights = {{"@type", "chatAdministratorRights"}, {"can_post_messages", true}};
  const Json noRights = {{"@type", "chatAdministratorRights"}};
  struct Case {
    const char* name;
    Json chatType;
    // Null means that no group update is applied: the chat is private or secret, or its group is
    // not known yet.
    Json group;  // an updateSupergroup / updateBasicGroup, or null
    Json permissions;
    bool canSend;
  };
  // In channels only the creator and administrators with the right to post may write, whatever the
  // chat's permissions say. In groups, administrators and creators pass even where basic messages
  // are forbidden, a restricted member is judged by the permissions in the status, and a creator
  // with is_member false may not write. A group that is not cached falls back to the chat's
  // permissions.
  const std::vector<Case> cases{
      {"channel member", si::chatTypeSupergroup(1, true), supergroup(1, true, status("chatMemberStatusMember")),
       canWrite, false},
      {"channel creator (no rights object)", si::chatTypeSupergroup(2, true),
       supergroup(2, true, status("chatMemberStatusCreator", {{"is_member", true}})), cannotWrite, true},
      {"channel admin who may post", si::chatTypeSupergroup(3, true),
       supergroup(3, true, status("chatMemberStatusAdministrator", {{"rights", postRights}})), cannotWrite, true},
      {"channel admin who may not post", si::chatTypeSupergroup(4, true),
       supergroup(4, true, status("chatMemberStatusAdministrator", {{"rights", noRights}})), canWrite, false},
      {"left channel", si::chatTypeSupergroup(5, true), supergroup(5, true, status("chatMemberStatusLeft")), canWrite,
       false},
      {"group member, basic messages forbidden", si::chatTypeBasicGroup(6),
       basicGroup(6, status("chatMemberStatusMember")), cannotWrite, false},
      {"group creator, basic messages forbidden", si::chatTypeBasicGroup(7),
       basicGroup(7, status("chatMemberStatusCreator", {{"is_member", true}})), cannotWrite, true},
      {"supergroup admin, basic messages forbidden", si::chatTypeSupergroup(8, false),
       supergroup(8, false, status("chatMemberStatusAdministrator", {{"rights", noRights}})), cannotWrite, true},
      {"restricted member", si::chatTypeSupergroup(9, false),
       supergroup(9, false, status("chatMemberStatusRestricted", {{"is_member", true}, {"permissions", cannotWrite}})),
       canWrite, false},
      {"creator who left", si::chatTypeSupergroup(10, false),
       supergroup(10, false, status("chatMemberStatusCreator", {{"is_member", false}})), canWrite, false},
      {"group not cached yet", si::chatTypeSupergroup(11, false), nullptr, canWrite, true},
      {"private chat with a cached user", si::chatTypePrivate(20), nullptr, cannotWrite, true},
      {"private chat with a deleted user", si::chatTypePrivate(21), nullptr, canWrite, false},
      {"secret chat not ready", Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", 30}, {"user_id", 20}}, nullptr,
       canWrite, false},
      {"secret chat ready", Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", 31}, {"user_id", 20}}, nullptr,
       canWrite, true},
  };
  // Users and secret chats are cached before the loop, because the rows for private and secret
  // chats carry no group of their own to apply.
  apply(si::updateUser(si::user({.id = 20, .firstName = "A"})));
  apply(si::updateUser(withKey(si::user({.id = 21, .firstName = "B"}), "type", {{"@type", "userTypeDeleted"}})));
  apply(
      Json{{"@type", "updateSecretChat"},
           {"secret_chat",
            {{"@type", "secretChat"}, {"id", 30}, {"user_id", 20}, {"state", {{"@type", "secretChatStatePending"}}}}}});
  apply(Json{{"@type", "updateSecretChat"},
             {"secret_chat",
              {{"@type", "secretChat"}, {"id", 31}, {"user_id", 20}, {"state", {{"@type", "secretChatStateReady"}}}}}});
  // Each row gets a fresh chat id from 1001 on, and the group ids differ as well, so no row sees
  // the state of an earlier one.
  std::int64_t id = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The group is applied before its chat is looked at, as canSendMessages takes the member's
    // status from the cached group.
    if (c.group.is_object()) {
      const bool isBasic = c.group["@type"] == "basicGroup";
      apply(isBasic ? Json{{"@type", "updateBasicGroup"}, {"basic_group", c.group}}
                    : Json{{"@type", "updateSupergroup"}, {"supergroup", c.group}});
    }
    const auto chat = addChat(withKey(chatWith(++id, c.chatType, 1), "permissions", c.permissions));
    EXPECT_EQ(account->canSendMessages(*chat), c.canSend);
  }
}

TEST_F(AccountLookupsTest, MembershipKindAndScopeOfChats) {
  // A banned status is the case of a channel that is known but not joined. The forum flag is set
  // on purpose to show that isForum goes by the flag, even for a channel.
  apply(Json{{"@type", "updateSupergroup"},
             {"supergroup", withKey(supergroup(1, true, status("chatMemberStatusBanned")), "is_forum", true)}});
  // The administrator's rights are empty, and isAdmin still holds: the status alone counts. The 7
  // is the member count checked below.
  apply(
      Json{{"@type", "updateBasicGroup"},
           {"basic_group",
            basicGroup(2, status("chatMemberStatusAdministrator", {{"rights", {{"@type", "chatAdministratorRights"}}}}),
                       7)}});
  const auto channel = addChat(chatWith(-1, si::chatTypeSupergroup(1, true), 1));
  const auto group = addChat(chatWith(-2, si::chatTypeBasicGroup(2), 1));
  // No user 3 is cached. A private chat still counts as joined, and its member count is 0 because
  // it has no group to take one from.
  const auto person = addChat(chatWith(3, si::chatTypePrivate(3), 1));
  EXPECT_FALSE(account->isMember(*channel));
  EXPECT_TRUE(account->isForum(*channel));
  EXPECT_FALSE(account->isGroup(*channel));
  EXPECT_EQ(account->memberCount(*channel), 10);
  EXPECT_TRUE(account->isAdmin(*group));
  EXPECT_TRUE(account->isGroup(*group));
  EXPECT_EQ(account->memberCount(*group), 7);
  EXPECT_TRUE(account->isMember(*person));
  EXPECT_EQ(account->memberCount(*person), 0);
  // A channel and a group fall under different scopes although both can be supergroups for TDLib;
  // the channel flag makes the difference.
  EXPECT_EQ(account->notificationScopeOf(*channel), NotificationScopeKind::ChannelChats);
  EXPECT_EQ(account->notificationScopeOf(*group), NotificationScopeKind::GroupChats);
  EXPECT_EQ(account->notificationScopeOf(*person), NotificationScopeKind::PrivateChats);
}

TEST_F(AccountLookupsTest, MutingFollowsTheScopeWhenTheChatUsesTheDefault) {
  const auto byDefault = addChat(chatWith(1, si::chatTypePrivate(1), 1));
  // This chat has a mute time of its own, so it is muted before any scope settings have arrived.
  const auto ownMute = addChat(si::chat({.id = 2, .type = si::chatTypePrivate(2), .order = 1, .muteFor = 3600}));
  EXPECT_FALSE(account->isMuted(*byDefault)) << "no scope settings yet";
  EXPECT_TRUE(account->isMuted(*ownMute));
  // A mute time of 1 is enough, as anything above 0 mutes. The chat itself is not updated, so the
  // changed answer must come from the scope.
  apply(Json{{"@type", "updateScopeNotificationSettings"},
             {"scope", {{"@type", "notificationSettingsScopePrivateChats"}}},
             {"notification_settings", {{"@type", "scopeNotificationSettings"}, {"mute_for", 1}}}});
  EXPECT_TRUE(account->isMuted(*byDefault));
}

TEST_F(AccountLookupsTest, ChatListSortsPinnedFirstThenByGreaterOrder) {
  // The main list is expected as 2, 1, 3: chat 2 is pinned and leads in spite of its order of 5,
  // then 9 comes before 7. Chats with order 0, whether without a usable position or with one that
  // says 0, are left out.
  addChat(chatWith(1, si::chatTypePrivate(1), 9));
  addChat(si::chat({.id = 2, .type = si::chatTypePrivate(2), .order = 5, .isPinned = true}));
  addChat(chatWith(3, si::chatTypePrivate(3), 7));
  addChat(chatWith(4, si::chatTypePrivate(4), 0));
  addChat(withKey(chatWith(6, si::chatTypePrivate(6), 0), "positions",
                  Json::array({si::chatPosition(si::chatListMain(), 0)})));
  // The position arrives before chat 5 exists, which must do no harm. It is sent again once the
  // chat is there, and the folder then has to hold the chat exactly once.
  apply(si::updateChatPosition(5, si::chatPosition(si::chatListFolder(2), 50)));
  addChat(chatWith(5, si::chatTypePrivate(5), 0));
  apply(si::updateChatPosition(5, si::chatPosition(si::chatListFolder(2), 50)));
  std::vector<std::int64_t> ids;
  for (const auto& chat : account->chatList(*td_api::ChatListMain::instance())) ids.push_back(chat->id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 1, 3}));
  const auto folder = account->chatList(td_api::ChatListFolder(2));
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0]->id, 5);
  // A folder no chat belongs to gives an empty list instead of an error.
  EXPECT_TRUE(account->chatList(td_api::ChatListFolder(3)).empty());
}

TEST_F(AccountLookupsTest, UnreadCountsLessTheGhostReadBases) {
  const auto five = addChat(chatWith(1, si::chatTypePrivate(1), 1, 5));
  EXPECT_EQ(account->unreadFor(*five), 5);
  // Reading locally remembers the present count of 5 as a base that is taken off from then on;
  // TDLib's own count stays as it is.
  AccountCacheAccess::markReadLocally(*account, ChatId(1));
  EXPECT_EQ(account->unreadFor(*account->chats.value(1)), 0);
  // TDLib now counts 8 unread, and 8 - 5 leaves the 3 that came after the local reading. The chat
  // is fetched from the cache again to see the new count.
  apply(si::updateChatReadInbox(1, 0, 8));
  EXPECT_EQ(account->unreadFor(*account->chats.value(1)), 3);

  addChat(chatWith(2, si::chatTypePrivate(2), 1, 3));
  // Chat 3 is in the archive alone. Its base of 6 must not touch the main list's total.
  addChat(withKey(chatWith(3, si::chatTypePrivate(3), 0, 6), "chat_lists", Json::array({si::chatListArchive()})));
  apply(Json{{"@type", "updateUnreadMessageCount"}, {"chat_list", si::chatListMain()}, {"unread_count", 10}});
  AccountCacheAccess::markReadLocally(*account, ChatId(2));
  AccountCacheAccess::markReadLocally(*account, ChatId(3));
  // Chat 1 holds base 5 of 8 unread, chat 2 base 3 of 3; chat 3 is in another list.
  EXPECT_EQ(account->unreadInList("main"), 2);
  // No count was ever sent for this folder, so the answer is 0.
  EXPECT_EQ(account->unreadInList("folder:1"), 0);
}

TEST_F(AccountLookupsTest, StoryFeedKeepsMainListEntriesWithStoriesByGreaterOrder) {
  // Builds one update with `count` stories numbered from 1; a count of 0 makes an entry without
  // stories.
  auto stories = [](std::int64_t chatId, std::int64_t order, const char* list, int count) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back({{"@type", "storyInfo"}, {"story_id", i + 1}, {"date", 1}});
    return Json{{"@type", "updateChatActiveStories"},
                {"active_stories",
                 {{"@type", "chatActiveStories"},
                  {"chat_id", chatId},
                  {"list", {{"@type", list}}},
                  {"order", order},
                  {"stories", items}}}};
  };
  // Entries 3, 4 and 5 each miss one condition: the archive list, order 0 and no stories. Two of
  // them have the greatest orders, 50 and 90, so a missing filter would put them in front. What
  // remains is 2 with order 30, then 1 with order 10.
  apply(stories(1, 10, "storyListMain", 1));
  apply(stories(2, 30, "storyListMain", 2));
  apply(stories(3, 50, "storyListArchive", 1));
  apply(stories(4, 0, "storyListMain", 1));
  apply(stories(5, 90, "storyListMain", 0));
  std::vector<std::int64_t> ids;
  for (const auto& entry : account->storyFeed()) ids.push_back(entry->chatId);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 1}));
}

TEST_F(AccountLookupsTest, DownloadsAskTdlibOnlyForFilesNotYetComplete) {
  // A file cached as complete is answered with its path at once, without a request.
  apply(si::updateFile(si::file({.id = 1, .size = 5, .localPath = "/tmp/a", .downloadCompleted = true})));
  EXPECT_EQ(test::awaitTask(account->downloadFile(FileId(1))), std::optional<std::string>("/tmp/a"));
  EXPECT_TRUE(sent("downloadFile").empty());

  standIn().on("downloadFile").answer(si::file({.id = 2, .size = 5, .localPath = "/tmp/b", .downloadCompleted = true}));
  EXPECT_EQ(test::awaitTask(account->downloadFile(FileId(2), 32)), std::optional<std::string>("/tmp/b"));
  const auto request = sent("downloadFile").at(0).request;
  EXPECT_EQ(request["priority"], 32);
  // A synchronous request is answered only when the download has ended, so the path can be taken
  // straight from the answer. A limit of 0 asks for the whole file.
  EXPECT_EQ(request["synchronous"], true);
  EXPECT_EQ(request["limit"], 0);
  // The answer itself goes into the cache, so no updateFile is needed for the file to be known.
  EXPECT_TRUE(account->files.contains(2));

  // An answer that is not complete gives no path, since whatever is on disk would be only part of
  // the file.
  standIn().on("downloadFile").answer(si::file({.id = 3, .size = 5}));
  EXPECT_EQ(test::awaitTask(account->downloadFile(FileId(3))), std::nullopt);
  DebugLines debug;
  // A refusal by TDLib is logged and turned into an empty result; the caller gets no exception.
  standIn().on("downloadFile").fail(400, "FILE_ID_INVALID");
  EXPECT_EQ(test::awaitTask(account->downloadFile(FileId(4))), std::nullopt);
  EXPECT_TRUE(debug.contains("download 4 failed: "));

  account->cancelDownload(FileId(5));
  // cancelDownload returns nothing to await, so the test lets the request go out before looking
  // for it.
  settle();
  const auto cancel = sent("cancelDownloadFile");
  ASSERT_EQ(cancel.size(), 1u);
  EXPECT_EQ(cancel[0].request["file_id"], 5);
  // False also stops a download that is already running, not just one still in the queue.
  EXPECT_EQ(cancel[0].request["only_if_pending"], false);
}

TEST_F(AccountLookupsTest, UsersAndChatsAreAskedForOnlyWhenNotCached) {
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me"});
  // Users 40 and 43 and chats 41 and 44 are not cached. The script knows only the first of each
  // pair, so the second shows what happens when TDLib has no answer either.
  script.users = {si::user({.id = 40, .firstName = "Far"})};
  script.chats = {chatWith(41, si::chatTypePrivate(40), 1)};
  script.install(standIn());
  apply(si::updateUser(si::user({.id = 42, .firstName = "Near"})));
  EXPECT_EQ(test::awaitTask(account->getUser(UserId(42)))->firstName, "Near");
  EXPECT_EQ(test::awaitTask(account->getUser(UserId(40)))->firstName, "Far");
  EXPECT_FALSE(account->users.contains(40)) << "answers are not cached";
  // An unknown user gives null, whereas an unknown chat throws below; callers have to handle the
  // two differently.
  EXPECT_FALSE(test::awaitTask(account->getUser(UserId(43))));
  // The two requests are for 40 and 43. The cached user 42 caused none.
  EXPECT_EQ(sent("getUser").size(), 2u);
  EXPECT_EQ(test::awaitTask(account->getChat(ChatId(41)))->id, 41);
  EXPECT_THROW(test::awaitTask(account->getChat(ChatId(44))), TdException);
}

TEST_F(AccountLookupsTest, UsernameComesFromTheUserElseTheSupergroup) {
  apply(si::updateUser(si::user({.id = 1, .firstName = "A", .username = "ann"})));
  apply(si::updateUser(si::user({.id = 2, .firstName = "B"})));
  // With several active usernames the first one is taken, here "club".
  apply(Json{{"@type", "updateSupergroup"},
             {"supergroup", withKey(supergroup(3, false, status("chatMemberStatusMember")), "usernames",
                                    {{"@type", "usernames"}, {"active_usernames", {"club", "club2"}}})}});
  EXPECT_EQ(account->usernameOf(*addChat(chatWith(1, si::chatTypePrivate(1), 1))), "ann");
  // A user without a username gives no value, not an empty string.
  EXPECT_EQ(account->usernameOf(*addChat(chatWith(2, si::chatTypePrivate(2), 1))), std::nullopt);
  EXPECT_EQ(account->usernameOf(*addChat(chatWith(-3, si::chatTypeSupergroup(3, false), 1))), "club");
}

TEST_F(AccountLookupsTest, LocalChatNamesKeepOtherKeysOfTheClientData) {
  standIn().on("setChatClientData").answer(si::ok());
  struct Case {
    const char* name;
    std::string before;
    std::string input;
    std::string after;
  };
  // The results are compared as text, so the order of the keys counts too: "pin" stays in front
  // and "name" is added behind it. When removing the name leaves nothing over, the data becomes an
  // empty string, not "{}". Input that is no JSON object is dropped and started afresh.
  const std::vector<Case> cases{
      {"trimmed name after another key", R"({"pin":1})", "  Mum  ", R"({"pin":1,"name":"Mum"})"},
      {"only spaces remove the name", R"({"name":"Old"})", "   ", ""},
      {"not JSON is replaced", "garbage{", "Dad", R"({"name":"Dad"})"},
      {"a JSON list counts as empty", "[1,2]", "Kid", R"({"name":"Kid"})"},
      {"empty data", "", "New", R"({"name":"New"})"},
  };
  std::int64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Members of a braced list are evaluated from left to right, so the type already sees the
    // increased id and the chat and its user share it.
    addChat(si::chat({.id = ++id, .type = si::chatTypePrivate(id), .order = 1, .clientData = c.before}));
    // Ends the turn in which the chat was added, so its own change is counted before the revision
    // is read. Otherwise the difference below could include it.
    endTurn();
    const auto marks = account->chatRevision(ChatId(id)).value();
    test::awaitTask(account->setLocalChatName(ChatId(id), c.input));
    const auto request = sent("setChatClientData").back().request;
    EXPECT_EQ(request["client_data"], c.after);
    EXPECT_EQ(account->chats.value(id)->clientData, c.after);
    endTurn();
    // Setting the name must mark the chat exactly once, for views that follow its revision.
    EXPECT_EQ(account->chatRevision(ChatId(id)).value(), marks + 1);
  }
  // The id is still that of the last row. When TDLib refuses, the error reaches the caller and the
  // cached data keeps its former value.
  standIn().on("setChatClientData").fail(400, "CHAT_NOT_FOUND");
  EXPECT_THROW(test::awaitTask(account->setLocalChatName(ChatId(id), "Fails")), TdException);
  EXPECT_EQ(account->chats.value(id)->clientData, cases.back().after);
  // A chat that is not cached ends the call quietly, in contrast to the refusal above.
  test::awaitTask(account->setLocalChatName(ChatId(999), "Nobody"));
}

}  // namespace
}  // namespace norvel
