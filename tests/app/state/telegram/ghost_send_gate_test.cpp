#include "app/state/telegram/ghost_send_gate.h"

#include "account_test_support.h"

#include <set>
#include <string>
#include <vector>

namespace norvel::testing {
namespace {

using Local = GhostLocalForm;

// Three chats: 5 and 6 in the main list with unread messages, 7 in the archive.
class GhostSendGateTest : public AccountTest {
 protected:
  // The unread counts set here, 4 for chat 5, 2 for chat 6 and 3 for chat 7, are the numbers the
  // tests below expect to see change or stay.
  void SetUp() override {
    AccountTest::SetUp();
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Anvar"});
    startSignedIn(script);
    apply(si::updateNewChat(chatWith(5, si::chatTypePrivate(5), 30, 4)));
    apply(si::updateNewChat(chatWith(6, si::chatTypeBasicGroup(6), 20, 2)));
    Json archived = chatWith(7, si::chatTypePrivate(7), 0, 3);
    // Assigning the array replaces whatever positions chatWith wrote, so the archive is the one
    // list this chat is in.
    archived["positions"] = Json::array({si::chatPosition(si::chatListArchive(), 10)});
    apply(si::updateNewChat(archived));
    endTurn();
  }

  // The count the account would show, with local reads applied: after chat 5 is viewed in ghost
  // mode this gives 0 while unreadCount on the cached chat is still 4. The chat must be in the
  // cache, as the pointer is dereferenced unchecked.
  std::int64_t shown(std::int64_t chatId) { return account->unreadFor(*account->chats.value(chatId)); }

  // What became of one request: its answer's type, or the failure's code and message.
  struct Outcome {
    // Stays empty when the request failed; the other three fields stay at their defaults when it
    // was answered.
    std::string answer;
    std::int64_t code = 0;
    std::string message;
    std::string request;
  };
  // Waits for the request to finish and turns a TdException into data, so a test can compare a
  // refusal as easily as an answer. Exceptions of other types pass through and fail the test.
  Outcome send(const Json& request) {
    Outcome outcome;
    try {
      outcome.answer = std::string(test::awaitTask(account->client().sendJson(request))->getConstructor());
    } catch (const TdException& e) {
      outcome.code = e.code();
      outcome.message = e.message();
      outcome.request = e.request();
    }
    return outcome;
  }
};

// The type is written last, so it wins over an "@type" already among the fields.
Json request(const char* type, Json fields = Json::object()) {
  fields["@type"] = type;
  return fields;
}

// The same option with true is held back in ghost mode and with false is let through, so the gate
// has to look at the value and not just at the request's type.
Json online(bool on) {
  return request("setOption", {{"name", "online"}, {"value", {{"@type", "optionValueBoolean"}, {"value", on}}}});
}

// One request of every rule of the gate's table, as the screens and families send it.
struct Case {
  Json request;
  Local local;
};
// Built on the first call and shared by the tests. The viewMessages entry for chat 5 must stay
// first, because the viewing test sends cases()[0]; new entries belong after it.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {request("viewMessages", {{"chat_id", 5}, {"message_ids", {1 << 20}}, {"source", nullptr}, {"force_read", true}}),
       Local::ReadChat},
      {request("readChatList", {{"chat_list", si::chatListMain()}}), Local::ReadList},
      {request("readAllChatMentions", {{"chat_id", 5}}), Local::Refused},
      {request("readAllChatReactions", {{"chat_id", 5}}), Local::Refused},
      {request("readAllChatPollVotes", {{"chat_id", 6}}), Local::Refused},
      {request("readAllForumTopicMentions", {{"chat_id", 6}, {"forum_topic_id", 3}}), Local::Refused},
      {request("readAllForumTopicReactions", {{"chat_id", 6}, {"forum_topic_id", 3}}), Local::Refused},
      {request("readAllForumTopicPollVotes", {{"chat_id", 6}, {"forum_topic_id", 3}}), Local::Refused},
      {request("readAllDirectMessagesChatTopicReactions", {{"chat_id", 6}, {"topic_id", 9}}), Local::Refused},
      {request("readBusinessMessage", {{"business_connection_id", "b1"}, {"chat_id", 5}, {"message_id", 1 << 20}}),
       Local::Refused},
      {request("openStory", {{"story_poster_chat_id", 5}, {"story_id", 2}}), Local::Nothing},
      {request("closeStory", {{"story_poster_chat_id", 5}, {"story_id", 2}}), Local::Nothing},
      {request("joinLiveStory", {{"group_call_id", 12}, {"join_parameters", nullptr}}), Local::Refused},
      {request("sendMessageViewMetrics", {{"chat_id", 6},
                                          {"message_id", 8},
                                          {"time_in_view_ms", 900},
                                          {"active_time_in_view_ms", 900},
                                          {"height_to_viewport_ratio_per_mille", 300},
                                          {"seen_range_ratio_per_mille", 1000}}),
       Local::Nothing},
      {request("listenToAudio", {{"audio_file_id", 31}, {"duration", 40}}), Local::Nothing},
      {request("openMessageContent", {{"chat_id", 5}, {"message_id", 1 << 20}}), Local::Nothing},
      {request("sendChatAction", {{"chat_id", 5},
                                  {"topic_id", nullptr},
                                  {"business_connection_id", ""},
                                  {"action", {{"@type", "chatActionTyping"}}}}),
       Local::Nothing},
      {online(true), Local::Nothing},
      {request("clickAnimatedEmojiMessage", {{"chat_id", 5}, {"message_id", 1 << 20}}), Local::UsualAnimation},
      {request("viewSponsoredChat", {{"sponsored_chat_unique_id", 4}}), Local::Nothing},
      {request("openSponsoredChat", {{"sponsored_chat_unique_id", 4}}), Local::Nothing},
      {request("clickChatSponsoredMessage",
               {{"chat_id", 6}, {"message_id", 8}, {"is_media_click", false}, {"from_fullscreen", false}}),
       Local::Nothing},
      {request("viewVideoMessageAdvertisement", {{"advertisement_unique_id", 11}}), Local::Nothing},
      {request("clickVideoMessageAdvertisement", {{"advertisement_unique_id", 11}}), Local::Nothing},
  };
  return all;
}

std::string typeOf(const Json& request) { return request.at("@type").get<std::string>(); }

// The first loop finds a rule for each case and compares the local form; the second finds a case
// for each rule. A rule added to the gate without a case here therefore fails, as does a case
// whose rule was removed.
TEST(GhostRules, EveryRuleHasACaseAndEveryCaseItsRule) {
  std::set<std::string> covered;
  for (const Case& c : cases()) {
    const GhostRule* rule = ghostRuleFor(typeOf(c.request), c.request);
    // Must be fatal, since the next lines read through the pointer.
    ASSERT_NE(rule, nullptr) << typeOf(c.request);
    EXPECT_EQ(rule->local, c.local) << typeOf(c.request);
    EXPECT_FALSE(rule->tells.empty()) << typeOf(c.request);
    covered.insert(typeOf(c.request));
  }
  for (const GhostRule& rule : ghostRules()) EXPECT_TRUE(covered.count(std::string(rule.request))) << rule.request;
}

TEST_F(GhostSendGateTest, InGhostModeNoRequestOfTheTableLeavesAndEachGetsItsLocalForm) {
  account->setGhostMode(true);
  for (const Case& c : cases()) {
    const std::string type = typeOf(c.request);
    SCOPED_TRACE(type);
    standIn().on(type).answer(si::ok());
    // A count from before, not zero, because requests of this type may already have gone out, as
    // setOption can while an account starts.
    const std::size_t before = sent(type).size();
    const Outcome outcome = send(c.request);
    // Comes before the count so that a request sent a little late would still be noticed.
    settle();
    EXPECT_EQ(sent(type).size(), before) << "kept back";
    switch (c.local) {
      case Local::ReadChat:
      case Local::ReadList:
      case Local::Nothing:
        // The three forms look the same to the caller; what the two reading forms change is
        // checked in the next test.
        EXPECT_EQ(outcome.answer, "ok");
        break;
      case Local::UsualAnimation:
        // A failure here, not an ok: the caller is told that nothing was found, with the code 404
        // and the type of its own request.
        EXPECT_EQ(outcome.code, 404);
        EXPECT_EQ(outcome.request, type);
        break;
      case Local::Refused:
        // A refusal differs from the 404 above by its code and by the fixed message it carries.
        EXPECT_EQ(outcome.code, 403);
        EXPECT_EQ(outcome.message, kGhostModeRefusal);
        EXPECT_EQ(outcome.request, type);
        break;
    }
  }
}

TEST_F(GhostSendGateTest, ViewingReadsOnlyTheViewedChatAndAListReadsOnlyItsOwnChats) {
  account->setGhostMode(true);
  // Read after ghost mode is switched on, so the switch itself cannot account for the growth
  // expected below.
  const auto foldersBefore = account->foldersRevision.value();
  send(cases()[0].request);
  EXPECT_EQ(shown(5), 0);
  EXPECT_EQ(shown(6), 2);
  EXPECT_GT(account->foldersRevision.value(), foldersBefore) << "the lists' unread counts redraw";
  // Chat 5 is already at 0, so chat 6 going from 2 to 0 is the visible effect, while chat 7 keeps
  // its 3 until the archive is read.
  send(request("readChatList", {{"chat_list", si::chatListMain()}}));
  EXPECT_EQ(shown(6), 0);
  EXPECT_EQ(shown(7), 3) << "an archived chat is not in the main list";
  send(request("readChatList", {{"chat_list", si::chatListArchive()}}));
  EXPECT_EQ(shown(7), 0);
  EXPECT_EQ(account->chats.value(5)->unreadCount, 4) << "TDLib's count is untouched: the server was told nothing";
  EXPECT_TRUE(sent("viewMessages").empty());
  EXPECT_TRUE(sent("readChatList").empty());
}

TEST_F(GhostSendGateTest, WithGhostModeOffEveryRequestOfTheTableGoesToTdlib) {
  // The second pass shows that switching ghost mode off restores normal sending in full, with
  // nothing left over from the time it was on.
  for (const bool switchedOff : {false, true}) {
    SCOPED_TRACE(switchedOff ? "switched on, then off" : "never on");
    if (switchedOff) {
      account->setGhostMode(true);
      account->setGhostMode(false);
    }
    for (const Case& c : cases()) {
      const std::string type = typeOf(c.request);
      SCOPED_TRACE(type);
      standIn().on(type).answer(si::ok());
      const std::size_t before = sent(type).size();
      EXPECT_EQ(send(c.request).answer, "ok");
      EXPECT_EQ(sent(type).size(), before + 1);
    }
  }
  EXPECT_EQ(shown(5), 4) << "nothing was read locally";
}

// Two of these are setOption requests, one for another option and one setting online to false, so
// a gate that matched on the type alone would fail here.
TEST_F(GhostSendGateTest, InGhostModeRequestsOutsideTheTableStillGo) {
  account->setGhostMode(true);
  const Json passing[] = {
      online(false),
      request("setOption", {{"name", "use_quick_ack"}, {"value", {{"@type", "optionValueBoolean"}, {"value", true}}}}),
      request("openChat", {{"chat_id", 5}}),
      request("closeChat", {{"chat_id", 5}}),
      request("toggleChatIsMarkedAsUnread", {{"chat_id", 5}, {"is_marked_as_unread", false}}),
      request("getChatAdministrators", {{"chat_id", 6}}),
  };
  for (const Json& one : passing) {
    const std::string type = typeOf(one);
    // The whole request is traced, as the type would not tell the two setOption entries apart.
    SCOPED_TRACE(one.dump());
    standIn().on(type).answer(si::ok());
    const std::size_t before = sent(type).size();
    EXPECT_EQ(send(one).answer, "ok");
    EXPECT_EQ(sent(type).size(), before + 1);
  }
}

// The account's own presence request goes through the same gate as a screen's.
TEST_F(GhostSendGateTest, TheAccountsOwnPresenceChangeIsKeptBackToo) {
  standIn().on("setOption").answer(si::ok());
  account->setGhostMode(true);
  const std::size_t before = sent("setOption").size();
  // The task still completes although nothing was sent, so code awaiting the presence change is
  // not left hanging.
  test::awaitTask(account->setOnline(true));
  EXPECT_EQ(sent("setOption").size(), before);
  test::awaitTask(account->setOnline(false));
  // Fatal because back() on an empty list would be undefined; it also makes sure that the request
  // read next is the one just sent.
  ASSERT_EQ(sent("setOption").size(), before + 1);
  EXPECT_EQ(sent("setOption").back().request["value"]["value"], false);
}

}  // namespace
}  // namespace norvel::testing
