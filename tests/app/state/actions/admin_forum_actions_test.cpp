/*
 * Checks which requests the administration and forum actions send, and what they make of the
 * answers. A fixture fills the account with one supergroup, one basic group and one private chat.
 * Most cases are table rows that hold a name, a call on the account, the requests expected from it
 * and, where the call needs them, canned answers keyed by request name; check() takes the whole
 * table. What a call returns or throws is tested inside the row's own lambda.
 */
#include "app/state/actions/admin_actions.h"
#include "family_test_support.h"

namespace norvel {
namespace {

using namespace testing;

// Builds an ordinary member in which only the user id varies, so the ids alone tell the results
// apart.
Json member(std::int64_t userId) {
  return {{"@type", "chatMember"},
          {"member_id", senderUser(userId)},
          {"tag", ""},
          {"inviter_user_id", 0},
          {"joined_chat_date", 0},
          {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}}};
}

// Wraps the list as a complete answer, with total_count taken from its size so that the two agree.
Json members(std::vector<Json> list) {
  return {{"@type", "chatMembers"}, {"total_count", list.size()}, {"members", list}};
}

// Seeds the three kinds of chat the actions have to tell apart. Chat ids and group ids are
// different numbers here: chat -1030 belongs to supergroup 30, chat -40 to basic group 40, and
// chat 77 is the private chat with user 77. A request that takes a group id must therefore carry
// 30 or 40, not the chat id.
class AdminActionsTest : public FamilyTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the account that the updates below are applied to comes
    // from the base class.
    FamilyTest::SetUp();
    // Both groups are applied ahead of the chats whose types refer to them, which is also the
    // order TDLib keeps.
    apply(Json{{"@type", "updateSupergroup"}, {"supergroup", supergroup(30, false, status("chatMemberStatusMember"))}});
    apply(Json{{"@type", "updateBasicGroup"}, {"basic_group", basicGroup(40, status("chatMemberStatusMember"))}});
    apply(si::updateNewChat(si::chat({.id = -1030, .type = si::chatTypeSupergroup(30, false), .title = "S"})));
    apply(si::updateNewChat(si::chat({.id = -40, .type = si::chatTypeBasicGroup(40), .title = "B"})));
    apply(si::updateNewChat(si::chat({.id = 77, .type = si::chatTypePrivate(77), .title = "P"})));
    endTurn();
  }
  // Reads the chat from the account's own store, so the actions get the object that the updates in
  // SetUp produced.
  std::shared_ptr<const td_api::Chat> chat(std::int64_t id) { return account->chats.value(id); }
  std::vector<std::int64_t> memberIds(const AdminActions::Members& list) {
    std::vector<std::int64_t> ids;
    // The cast is to a reference, so a member that is not a user throws std::bad_cast and fails
    // the test instead of yielding a wrong id. The order of the list is kept, and the tests below
    // depend on that.
    for (const auto& m : list) ids.push_back(dynamic_cast<const td_api::MessageSenderUser&>(*m->memberId).userId);
    return ids;
  }
};

TEST_F(AdminActionsTest, SupergroupMembersAreListedByFilterKey) {
  // Offset 0 and limit 200 are the same for each key; the filter is the only part that changes.
  const auto getMembers = [](Json filter) {
    return req("getSupergroupMembers", {{"supergroup_id", 30}, {"filter", filter}, {"offset", 0}, {"limit", 200}});
  };
  // One answer serves all the rows, because the key and query should change the request and not
  // how the reply is read.
  const std::map<std::string, Json> answers{{"getSupergroupMembers", members({member(5)})}};
  // Turns a key, a query and the expected filter into a row named like "banned/bo".
  const auto row = [&](std::string key, std::string query, Json filter) {
    // The call runs after row() has returned, so the lambda holds its own copies of key and query;
    // references to the parameters would dangle by then.
    return RequestRow{key + "/" + query,
                      [this, key, query](auto& a) {
                        EXPECT_EQ(memberIds(test::awaitTask(AdminActions::members(a, chat(-1030), key, query))),
                                  (std::vector<std::int64_t>{5}));
                      },
                      {getMembers(filter)},
                      answers};
  };
  // The query travels inside the filter, and just for some keys. Restricted, banned and a search
  // among all members carry it, while the administrator and bot filters have no such field, so "x"
  // is dropped. The key "all" has two forms: an empty query asks for recent members, and "ann"
  // turns the same key into a search.
  check({
      row("admins", "x", {{"@type", "supergroupMembersFilterAdministrators"}}),
      row("restricted", "", {{"@type", "supergroupMembersFilterRestricted"}, {"query", ""}}),
      row("banned", "bo", {{"@type", "supergroupMembersFilterBanned"}, {"query", "bo"}}),
      row("bots", "x", {{"@type", "supergroupMembersFilterBots"}}),
      row("all", "", {{"@type", "supergroupMembersFilterRecent"}}),
      row("all", "ann", {{"@type", "supergroupMembersFilterSearch"}, {"query", "ann"}}),
  });
}

TEST_F(AdminActionsTest, BasicGroupMembersComeFromTheFullInfo) {
  // A basic group's members arrive inside its full info, here 5, 6 and 7 in that order.
  const Json fullInfo = {{"@type", "basicGroupFullInfo"},
                         {"photo", nullptr},
                         {"description", ""},
                         {"creator_user_id", 5},
                         {"members", {member(5), member(6), member(7)}},
                         {"can_hide_members", false},
                         {"can_toggle_aggressive_anti_spam", false},
                         {"invite_link", nullptr},
                         {"bot_commands", Json::array()}};
  // Lists 7 before 5, the reverse of the member list, so that a result in the administrators'
  // order can be told from one in member order.
  const Json admins = {{"@type", "chatAdministrators"},
                       {"administrators",
                        {{{"@type", "chatAdministrator"},
                          {"user_id", 7},
                          {"custom_title", ""},
                          {"is_owner", false},
                          {"can_be_edited", false}},
                         {{"@type", "chatAdministrator"},
                          {"user_id", 5},
                          {"custom_title", ""},
                          {"is_owner", true},
                          {"can_be_edited", false}}}}};
  const std::map<std::string, Json> answers{{"getBasicGroupFullInfo", fullInfo}, {"getChatAdministrators", admins}};
  const Json info = req("getBasicGroupFullInfo", {{"basic_group_id", 40}});
  // The last row uses private chat 77, which is neither kind of group. Its empty list of expected
  // requests says that StateError must come before anything is sent.
  check({
      {"bots",
       [this](auto& a) {
         // For this key the whole member list comes back and the query "q" changes nothing; the
         // administrators are not requested either.
         EXPECT_EQ(memberIds(test::awaitTask(AdminActions::members(a, chat(-40), "bots", "q"))),
                   (std::vector<std::int64_t>{5, 6, 7}));
       },
       {info},
       answers},
      {"admins in member order",
       [this](auto& a) {
         // Takes two requests: the full info gives the members and the second answer tells which
         // of them to keep. Member 6 is not among the administrators and drops out, and 5 stays
         // ahead of 7 as in the full info.
         EXPECT_EQ(memberIds(test::awaitTask(AdminActions::members(a, chat(-40), "admins", ""))),
                   (std::vector<std::int64_t>{5, 7}));
       },
       {info, req("getChatAdministrators", {{"chat_id", -40}})},
       answers},
      {"neither kind fails first",
       [this](auto& a) { EXPECT_THROW(test::awaitTask(AdminActions::members(a, chat(77), "all", "")), StateError); },
       {}},
  });
}

TEST_F(AdminActionsTest, AdministrationRequestsSendTheirFixedParameters) {
  // An empty list is enough for the invite link rows, which check what is sent and ignore the
  // result.
  const Json links = {{"@type", "chatInviteLinks"}, {"total_count", 0}, {"invite_links", Json::array()}};
  // Serves both as the status passed in, once decoded, and as the status expected in the request,
  // so it has to survive the round trip unchanged. In TDLib a banned_until_date of 0 means the ban
  // has no end.
  const Json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
  Json permissionsJson = {{"@type", "chatPermissions"}};
  // Sets each of the sixteen flags, so a permission lost between decoding and sending shows up as
  // a difference in the request.
  for (const char* key : {"can_send_basic_messages", "can_send_audios", "can_send_documents", "can_send_photos",
                          "can_send_videos", "can_send_video_notes", "can_send_voice_notes", "can_send_polls",
                          "can_send_other_messages", "can_add_link_previews", "can_react_to_messages", "can_edit_tag",
                          "can_change_info", "can_invite_users", "can_pin_messages", "can_create_topics"}) {
    permissionsJson[key] = true;
  }
  // Where a call takes several similar values, the row uses different ones so that a mix-up shows.
  // The call setSignMessages(30, true, false), for example, must send show_message_sender true and
  // sign_messages false. It also names the supergroup by 30, while the rows around it use a chat
  // id. For invite links, an absent creator becomes user 1000, the account's own id in these
  // tests, and a given one is sent as it is.
  const std::vector<RequestRow> rows{
      {"setMemberStatus",
       [&](auto& a) {
         test::awaitTask(AdminActions::setMemberStatus(a, -40, 5, decode<td_api::ChatMemberStatus>(banned)));
       },
       {req("setChatMemberStatus", {{"chat_id", -40}, {"member_id", senderUser(5)}, {"status", banned}})}},
      {"banMember",
       [](auto& a) { test::awaitTask(AdminActions::banMember(a, -40, 5)); },
       {req("banChatMember",
            {{"chat_id", -40}, {"member_id", senderUser(5)}, {"banned_until_date", 0}, {"revoke_messages", false}})}},
      {"setDefaultPermissions",
       [&](auto& a) {
         test::awaitTask(AdminActions::setDefaultPermissions(a, -40, decode<td_api::ChatPermissions>(permissionsJson)));
       },
       {req("setChatPermissions", {{"chat_id", -40}, {"permissions", permissionsJson}})}},
      {"setSlowMode",
       [](auto& a) { test::awaitTask(AdminActions::setSlowMode(a, -40, 30)); },
       {req("setChatSlowModeDelay", {{"chat_id", -40}, {"slow_mode_delay", 30}})}},
      {"setAutoDelete",
       [](auto& a) { test::awaitTask(AdminActions::setAutoDelete(a, -40, 86400)); },
       {req("setChatMessageAutoDeleteTime", {{"chat_id", -40}, {"message_auto_delete_time", 86400}})}},
      {"setSignMessages",
       [](auto& a) { test::awaitTask(AdminActions::setSignMessages(a, 30, true, false)); },
       {req("toggleSupergroupSignMessages",
            {{"supergroup_id", 30}, {"sign_messages", false}, {"show_message_sender", true}})}},
      {"own invite links",
       [](auto& a) { test::awaitTask(AdminActions::inviteLinks(a, -40, std::nullopt)); },
       {req("getChatInviteLinks", {{"chat_id", -40},
                                   {"creator_user_id", 1000},
                                   {"is_revoked", false},
                                   {"offset_date", 0},
                                   {"offset_invite_link", ""},
                                   {"limit", 100}})},
       {{"getChatInviteLinks", links}}},
      {"someone's revoked links",
       [](auto& a) { test::awaitTask(AdminActions::inviteLinks(a, -40, 5, true)); },
       {req("getChatInviteLinks", {{"chat_id", -40},
                                   {"creator_user_id", 5},
                                   {"is_revoked", true},
                                   {"offset_date", 0},
                                   {"offset_invite_link", ""},
                                   {"limit", 100}})},
       {{"getChatInviteLinks", links}}},
      {"join-request link has no limit",
       [](auto& a) {
         // The canned reply is an error, which spares the test a full invite link object. The
         // exception it causes is swallowed because this row is about the request alone.
         try {
           // A limit of 50 is passed in together with join requests, yet member_limit must go out
           // as 0: TDLib does not accept a member limit on a link that creates join requests.
           test::awaitTask(AdminActions::createInviteLink(a, -40, 0, true, 50, "n"));
         } catch (const TdException&) {
         }
       },
       {req("createChatInviteLink", {{"chat_id", -40},
                                     {"name", "n"},
                                     {"expiration_date", 0},
                                     {"member_limit", 0},
                                     {"creates_join_request", true}})},
       {{"createChatInviteLink", si::error(400, "the request is what counts")}}},
      {"limited link",
       [](auto& a) {
         try {
           // The counterpart to the row above: without join requests the limit of 50 is kept, and
           // the expiration date is passed through unchanged.
           test::awaitTask(AdminActions::createInviteLink(a, -40, 1800000000, false, 50, ""));
         } catch (const TdException&) {
         }
       },
       {req("createChatInviteLink", {{"chat_id", -40},
                                     {"name", ""},
                                     {"expiration_date", 1800000000},
                                     {"member_limit", 50},
                                     {"creates_join_request", false}})},
       {{"createChatInviteLink", si::error(400, "the request is what counts")}}},
      {"revoke",
       [](auto& a) { test::awaitTask(AdminActions::revokeInviteLink(a, -40, "https://t.me/+x")); },
       {req("revokeChatInviteLink", {{"chat_id", -40}, {"invite_link", "https://t.me/+x"}})},
       {{"revokeChatInviteLink", links}}},
      {"delete revoked",
       [](auto& a) { test::awaitTask(AdminActions::deleteRevokedInviteLink(a, -40, "l")); },
       {req("deleteRevokedChatInviteLink", {{"chat_id", -40}, {"invite_link", "l"}})}},
      {"joinRequests",
       [](auto& a) { test::awaitTask(AdminActions::joinRequests(a, -40)); },
       {req("getChatJoinRequests",
            {{"chat_id", -40}, {"invite_link", ""}, {"query", ""}, {"offset_request", nullptr}, {"limit", 100}})},
       {{"getChatJoinRequests", {{"@type", "chatJoinRequests"}, {"total_count", 0}, {"requests", Json::array()}}}}},
      {"approve",
       [](auto& a) { test::awaitTask(AdminActions::processJoinRequest(a, -40, 5, true)); },
       {req("processChatJoinRequest", {{"chat_id", -40}, {"user_id", 5}, {"approve", true}})}},
      {"similar chats, cached ones only",
       [](auto& a) {
         // The answer names 77, 555 and -40, but SetUp never added a chat 555. It is left out
         // without an error or a further request, and the other two keep the order of the answer.
         const auto chats = test::awaitTask(AdminActions::similarChats(a, -1030));
         // Stops here on a wrong size, since the lines below index into the list.
         ASSERT_EQ(chats.size(), 2u);
         EXPECT_EQ(chats[0]->id, 77);
         EXPECT_EQ(chats[1]->id, -40);
       },
       {req("getChatSimilarChats", {{"chat_id", -1030}})},
       {{"getChatSimilarChats", {{"@type", "chats"}, {"total_count", 3}, {"chat_ids", {77, 555, -40}}}}}},
      {"similarChatOpened",
       [](auto& a) { test::awaitTask(AdminActions::similarChatOpened(a, -1030, 77)); },
       {req("openChatSimilarChat", {{"chat_id", -1030}, {"opened_chat_id", 77}})}},
  };
  // Has to run inside this test body, because several rows hold references to its local JSON
  // values.
  check(rows);
}

TEST_F(AdminActionsTest, ForumRequestsNameTheTopicByItsIds) {
  // The emoji id is the string "0" because TDLib's JSON writes 64-bit integers as strings; the
  // same goes for a topic's order below.
  const Json icon = {{"@type", "forumTopicIcon"}, {"color", 7322096}, {"custom_emoji_id", "0"}};
  const Json infoJson = {{"@type", "forumTopicInfo"},
                         {"chat_id", -1030},
                         {"forum_topic_id", 9},
                         {"name", "T"},
                         {"icon", icon},
                         {"creation_date", 0},
                         {"creator_id", senderUser(5)},
                         {"is_general", false},
                         {"is_outgoing", false},
                         {"is_closed", false},
                         {"is_hidden", false},
                         {"is_name_implicit", false}};
  // Decoded once and shared by the rows that act on an existing topic. They pass no ids of their
  // own, so the -1030 and 9 in their requests have to come from this object.
  const auto info = decode<td_api::ForumTopicInfo>(infoJson);
  // Borrowed from a throwaway chat to get a complete settings object without writing out its
  // fields here.
  const Json settings = si::chat({.id = 1, .type = si::chatTypePrivate(1)})["notification_settings"];
  const Json topicJson = {{"@type", "forumTopic"},
                          {"info", infoJson},
                          {"last_message", nullptr},
                          {"order", "0"},
                          {"is_pinned", false},
                          {"unread_count", 0},
                          {"last_read_inbox_message_id", 0},
                          {"last_read_outbox_message_id", 0},
                          {"unread_mention_count", 0},
                          {"unread_reaction_count", 0},
                          {"unread_poll_vote_count", 0},
                          {"notification_settings", settings},
                          {"draft_message", nullptr}};
  // Starts as a copy of the topic's settings and changes two fields, so the expected request also
  // proves that the other settings are sent back as they were. The default flag has to be off, or
  // TDLib would use the default for the chat in place of mute_for. The duration is the largest
  // signed 32-bit number.
  Json muted = settings;
  muted["use_default_mute_for"] = false;
  muted["mute_for"] = 2147483647;
  const Json ids = {{"chat_id", -1030}, {"forum_topic_id", 9}};
  // Adds fields to a copy of the two ids and leaves the ids themselves alone. For instance,
  // is_closed true gives a request with chat_id, forum_topic_id and is_closed.
  auto with = [&](Json fields) {
    Json merged = ids;
    merged.update(fields);
    return merged;
  };
  // Two rows need care when changed. Renaming sends an emoji id of "0", which does not clear the
  // icon because edit_icon_custom_emoji is false. Hiding the general topic sends no topic id,
  // since the request name already says which topic is meant.
  const std::vector<RequestRow> rows{
      {"forumTopics page",
       [](auto& a) {
         // Three different offsets, so that a swap between date, message and topic would show in
         // the request.
         test::awaitTask(
             ForumActions::forumTopics(a, -1030, {.offsetDate = 5, .offsetMessageId = 6, .offsetTopicId = 7}));
       },
       {req("getForumTopics", {{"chat_id", -1030},
                               {"query", ""},
                               {"offset_date", 5},
                               {"offset_message_id", 6},
                               {"offset_forum_topic_id", 7},
                               {"limit", 50}})},
       {{"getForumTopics",
         {{"@type", "forumTopics"},
          {"total_count", 0},
          {"topics", Json::array()},
          {"next_offset_date", 0},
          {"next_offset_message_id", 0},
          {"next_offset_forum_topic_id", 0}}}}},
      {"createTopic",
       [](auto& a) { test::awaitTask(ForumActions::createTopic(a, -1030, "T", 7322096, 0)); },
       {req("createForumTopic", {{"chat_id", -1030}, {"name", "T"}, {"is_name_implicit", false}, {"icon", icon}})},
       {{"createForumTopic", infoJson}}},
      {"rename keeps the icon",
       [&](auto& a) { test::awaitTask(ForumActions::renameTopic(a, info, "U")); },
       {req("editForumTopic",
            with({{"name", "U"}, {"edit_icon_custom_emoji", false}, {"icon_custom_emoji_id", "0"}}))}},
      {"close",
       [&](auto& a) { test::awaitTask(ForumActions::setTopicClosed(a, info, true)); },
       {req("toggleForumTopicIsClosed", with({{"is_closed", true}}))}},
      {"pin",
       [&](auto& a) { test::awaitTask(ForumActions::setTopicPinned(a, info, true)); },
       {req("toggleForumTopicIsPinned", with({{"is_pinned", true}}))}},
      {"hide general",
       [](auto& a) { test::awaitTask(ForumActions::setGeneralTopicHidden(a, -1030, true)); },
       {req("toggleGeneralForumTopicIsHidden", {{"chat_id", -1030}, {"is_hidden", true}})}},
      {"mute",
       [&](auto& a) {
         // Takes the whole topic and not just its info, because the current notification settings
         // are stored beside the info and are needed to build the new ones.
         test::awaitTask(ForumActions::setTopicMuted(a, decode<td_api::ForumTopic>(topicJson), 2147483647));
       },
       {req("setForumTopicNotificationSettings", with({{"notification_settings", muted}}))}},
      {"delete", [&](auto& a) { test::awaitTask(ForumActions::deleteTopic(a, info)); }, {req("deleteForumTopic", ids)}},
      {"unpin all",
       [&](auto& a) { test::awaitTask(ForumActions::unpinAllTopicMessages(a, info)); },
       {req("unpinAllForumTopicMessages", ids)}},
      {"read mentions and reactions",
       [&](auto& a) { test::awaitTask(ForumActions::readTopicMentionsAndReactions(a, info)); },
       {req("readAllForumTopicMentions", ids), req("readAllForumTopicReactions", ids)}},
      {"topicLink",
       [&](auto& a) { EXPECT_EQ(test::awaitTask(ForumActions::topicLink(a, info)), "https://t.me/c/1/9"); },
       {req("getForumTopicLink", ids)},
       {{"getForumTopicLink", {{"@type", "messageLink"}, {"link", "https://t.me/c/1/9"}, {"is_public", false}}}}},
  };
  check(rows);

  // Set after the table has run, as the row that reads mentions and reactions needs this same
  // request to succeed.
  standIn().on("readAllForumTopicMentions").fail(400, "NO");
  // Marks the position before the failing call, so the requests sent by the table are not counted
  // below.
  const std::size_t before = sentCount();
  // The error has to reach the caller and not be swallowed between the two requests.
  EXPECT_THROW(test::awaitTask(ForumActions::readTopicMentionsAndReactions(*account, info)), TdException);
  // The one request is the failed mentions request. The two are sent in turn, the second only
  // after the first has succeeded.
  EXPECT_EQ(sentSince(before).size(), 1u) << "no reactions request after a failed mentions request";
}

}  // namespace
}  // namespace norvel
