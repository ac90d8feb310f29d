// The world read straight off the stand-in library as TDLib's JSON interface hands it out: a
// client sends requests as the program does and takes what arrives, on the world's manual
// clock.

#include "world/world.h"

#include "fixtures/bot_fixture.h"
#include "fixtures/home_account.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace norvel::world {
namespace {

namespace si = stand_in;

// TDLib's JSON interface of the stand-in library, used the way a program uses it.
class RawClient {
 public:
  // The singleton is fetched before its library is opened, and the three entry points are then
  // looked up by their C names, so the test goes through the same functions a program would.
  // RTLD_LOCAL keeps the library's symbols out of the global lookup, which leaves these pointers
  // as the way in. The client id comes last because it needs create_.
  RawClient() {
    si::TdStandIn::instance();
    void* library = ::dlopen(si::TdStandIn::libraryPath(), RTLD_NOW | RTLD_LOCAL);
    create_ = reinterpret_cast<int (*)()>(::dlsym(library, "td_create_client_id"));
    send_ = reinterpret_cast<void (*)(int, const char*)>(::dlsym(library, "td_send"));
    receive_ = reinterpret_cast<const char* (*)(double)>(::dlsym(library, "td_receive"));
    id = create_();
  }

  // Sends a request; returns its "@extra".
  std::string send(Json request) {
    // The counter grows before use, so the first request of a client carries "q1" and the next
    // "q2". The tags are unique within one client only: two clients both start at "q1", and
    // drain() keeps them apart by client id.
    const std::string extra = "q" + std::to_string(++sent_);
    // The request is held by value, so a caller can reuse its own object. An "@extra" that was
    // already in it is replaced by this one.
    request["@extra"] = extra;
    send_(id, request.dump().c_str());
    return extra;
  }

  // Everything that has arrived for this client so far.
  std::vector<Json> drain() {
    // A timeout of zero makes td_receive return null as soon as nothing is waiting, which ends the
    // loop. Draining never waits, so a test has to move the world's clock first if it wants
    // something to be there.
    std::vector<Json> arrived;
    while (const char* text = receive_(0.0)) {
      // Parsed at once, because TDLib's text is valid only until the next call to td_receive.
      Json object = Json::parse(text);
      // The queue is shared by the clients of the library. An object for another client is taken
      // off it here and dropped, so a test with two clients must drain the first before it lets
      // anything arrive for the second.
      if (object.value("@client_id", 0) == id) arrived.push_back(std::move(object));
    }
    return arrived;
  }

  int id = 0;

 private:
  int (*create_)() = nullptr;
  void (*send_)(int, const char*) = nullptr;
  const char* (*receive_)(double) = nullptr;
  // Counts this client's requests; send() makes the tags from it.
  int sent_ = 0;
};

// The pointer leads into `arrived`, so it holds only while that vector lives and is not changed;
// callers keep the drained list in a variable when they read the answer. Updates carry no "@extra"
// and give null here, which is never equal to a tag, so they are passed over. Null is returned
// when the answer has not come.
const Json* answerTo(const std::vector<Json>& arrived, const std::string& extra) {
  for (const auto& o : arrived) {
    if (o.value("@extra", Json()) == extra) return &o;
  }
  return nullptr;
}

// One entry for each object, in the same order, with an empty string for an object without a type.
// An index into the result is therefore an index into `arrived` too, which the order checks and
// indexOf() rely on.
std::vector<std::string> typesOf(const std::vector<Json>& arrived) {
  std::vector<std::string> types;
  for (const auto& o : arrived) types.push_back(o.value("@type", ""));
  return types;
}

// A text as the input field sends it: clear_draft is set, so sending it also empties the chat's
// draft. A test that wants the draft to stay sets the field to false in its own copy.
Json text(const std::string& value) {
  return {{"@type", "inputMessageText"}, {"text", si::formattedText(value)}, {"clear_draft", true}};
}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { si::TdStandIn::instance().reset(); }
  void TearDown() override { si::TdStandIn::instance().reset(); }

  // The first private chat of the main list that is no special one, and its position.
  std::int64_t personChat() const {
    for (const std::int64_t id : home.listOrder("main")) {
      const Json* c = home.chat(id);
      // The order may name a chat the fixture has no data for, so null is checked before the type
      // is read.
      if (c == nullptr || (*c)["type"].value("@type", "") != "chatTypePrivate") continue;
      // Left out are the user's own chat, the service chat and the deleted account's chat, where
      // an ordinary send or an arriving message would not behave as with a person.
      if (id == home.myId() || id == fixtures::HomeAccount::serviceChatId || id == home.deletedAccountChatId()) continue;
      bool pinned = false;
      // A pin in any list rules the chat out, not just one in the main list. A pinned chat stays
      // in its place when a message is sent, so a test could not see it move to the top.
      for (const auto& p : (*c)["positions"]) pinned = pinned || p.value("is_pinned", false);
      // Its newest message is one the server has (the fixture also has ones still being sent).
      const auto found = home.script().messages.find(id);
      // The list must hold something before front() is read below, so a chat with no scripted
      // messages is passed over here.
      if (found == home.script().messages.end() || found->second.empty()) continue;
      // The newest message is found by the highest id, so the order in which the fixture lists its
      // messages does not matter.
      const Json* newest = &found->second.front();
      for (const auto& m : found->second) {
        if (si::int64Of(m["id"]) > si::int64Of((*newest)["id"])) newest = &m;
      }
      // The newest message must also be a text that is not still being sent, so that tests can
      // react to it, pin it, delete it and compare ids with it.
      if (!pinned && (*newest)["sending_state"].is_null() && (*newest)["content"]["@type"] == "messageText") return id;
    }
    // Zero means that no chat fits; tests that depend on the chat assert that it is not zero.
    return 0;
  }

  // The first chat in the fixture's own order, not the list's, or zero when none fits. is_channel
  // counts as false where the type has no such field, so "chatTypeSupergroup" with false gives a
  // group and with true a channel.
  std::int64_t chatOfKind(const std::string& type, bool channel) const {
    for (const auto& c : home.script().chats) {
      if (c["type"].value("@type", "") == type && c["type"].value("is_channel", false) == channel) {
        return si::int64Of(c["id"]);
      }
    }
    return 0;
  }

  fixtures::HomeAccount home;
};

// The manual clock moves by advance() alone. With one millisecond gone the request must still be
// open, and after 21 in all it must be answered, so the default answer delay is held between those
// two figures without any real waiting.
TEST_F(WorldTest, AnswersOnItsOwnThreadOnlyAsItsClockMoves) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::string extra = client.send({{"@type", "getChat"}, {"chat_id", personChat()}});
  client.drain();  // the start updates
  world.advance(1);
  EXPECT_EQ(answerTo(client.drain(), extra), nullptr) << "answered before its delay";
  world.advance(20);
  const auto arrived = client.drain();
  ASSERT_NE(answerTo(arrived, extra), nullptr);
  EXPECT_EQ(answerTo(arrived, extra)->value("@type", ""), "chat");
}

// On the real-time clock the loop sleeps while an answer is on its way: it looks at its
// condition about once per 5 ms of waiting (or at each event), not over and over, which would
// keep the UI thread busy for as long as the world takes to answer.
TEST_F(WorldTest, RunUntilSleepsWhileARealTimeAnswerIsOnItsWay) {
  // An answer delay of 40 ms is long enough to tell a sleeping loop from a busy one, and it is set
  // here so that the bounds below do not hang on the default.
  World world(home, {.clock = WorldClock::RealTime, .answerDelayMs = 40});
  world.install(si::TdStandIn::instance());
  RawClient client;
  // The start updates are taken off first, so that they do not count among the looks or the
  // objects gathered below.
  client.drain();
  const std::string extra = client.send({{"@type", "getChat"}, {"chat_id", personChat()}});
  std::vector<Json> arrived;
  int looks = 0;
  QElapsedTimer waited;
  waited.start();
  ASSERT_TRUE(world.runUntil([&] {
    ++looks;
    // Each look drains the queue for good, so the objects are gathered in a list outside the
    // condition; the answer is searched for in all that came so far.
    for (Json& object : client.drain()) arrived.push_back(std::move(object));
    return answerTo(arrived, extra) != nullptr;
  }));
  EXPECT_GE(waited.elapsed(), 40) << "answered before its delay";
  // A look every 5 ms makes about 8 looks in 40 ms. The bound allows 40 / 4 + 3 = 13, which leaves
  // room for looks caused by events and grows with the time really waited, so a slow machine does
  // not fail the test. A loop without sleep would look far more often.
  EXPECT_LE(looks, waited.elapsed() / 4 + 3) << "looked " << looks << " times in " << waited.elapsed() << " ms";
}

// The send is followed in two stages. A short advance brings the pending message under a temporary
// id, a long one the success under a server id. Both ids must lie above the chat's newest one
// before the send, since the id decides the message's place in the history.
TEST_F(WorldTest, ASentMessageIsPendingThenSentWithANewIdAndItsChatOnTop) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  ASSERT_NE(chatId, 0);
  ASSERT_NE(world.chatList("main").front(), chatId) << "the chat must not be on top already";
  // history() gives the newest message first, so front() is the id that the new message has to
  // exceed.
  const std::int64_t before = si::int64Of(world.history(chatId).front()["id"]);

  const std::string extra = client.send(
      {{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("Salom, oyijon!")}});
  // Long enough for the answer and too short for the sending to end, so this drain holds the
  // pending stage alone.
  world.advance(20);
  auto arrived = client.drain();
  const Json* answer = answerTo(arrived, extra);
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(answer->value("@type", ""), "message");
  const std::int64_t temporary = si::int64Of((*answer)["id"]);
  EXPECT_EQ((*answer)["sending_state"]["@type"], "messageSendingStatePending");
  // TDLib's server message ids are multiples of 2^20 (1,048,576). The low 20 bits are free for
  // messages that exist only locally, so a remainder shows a temporary id and a remainder of zero
  // a server one.
  EXPECT_NE(temporary % (1 << 20), 0) << "a temporary id is no server id";
  EXPECT_GT(temporary, before);
  // TDLib's order: the new message, the chat's last message with its new position, then the answer.
  const auto types = typesOf(arrived);
  // A type that did not come gives types.size(), the highest value possible. In the chain below
  // the "message" is known to be there, so an absent update fails its comparison instead of
  // passing unseen.
  const auto at = [&types](const std::string& t) { return std::find(types.begin(), types.end(), t) - types.begin(); };
  EXPECT_LT(at("updateNewMessage"), at("updateChatLastMessage"));
  EXPECT_LT(at("updateChatLastMessage"), at("message"));
  EXPECT_TRUE(arrived[static_cast<std::size_t>(at("updateNewMessage"))]["message"]["is_outgoing"].get<bool>());

  world.advance(1000);
  arrived = client.drain();
  const auto succeeded =
      std::find_if(arrived.begin(), arrived.end(), [](const Json& o) { return o["@type"] == "updateMessageSendSucceeded"; });
  ASSERT_NE(succeeded, arrived.end());
  // The old id ties the success to the pending message of the answer; a client needs it to replace
  // the one with the other.
  EXPECT_EQ(si::int64Of((*succeeded)["old_message_id"]), temporary);
  const std::int64_t sent = si::int64Of((*succeeded)["message"]["id"]);
  EXPECT_EQ(sent % (1 << 20), 0) << "a sent message has a server id";
  EXPECT_GT(sent, before);
  EXPECT_TRUE((*succeeded)["message"]["sending_state"].is_null());
  // The search starts at the success, so only an update that comes after it counts: the chat's
  // last message must not name the sent id before the client has learnt it.
  const auto last = std::find_if(succeeded, arrived.end(), [](const Json& o) { return o["@type"] == "updateChatLastMessage"; });
  ASSERT_NE(last, arrived.end()) << "the chat's last message moves to the sent id";
  EXPECT_EQ(si::int64Of((*last)["last_message"]["id"]), sent);

  // The chat is first of the unpinned chats of the main list.
  std::vector<std::int64_t> order = world.chatList("main");
  // Pinned chats stay above the others whatever is sent, so they are taken out before the first
  // place is checked. Only a pin in the main list counts, and a chat without data is treated as
  // unpinned and stays in.
  std::erase_if(order, [&](std::int64_t id) {
    const Json chat = world.chat(id).value_or(Json::object());
    for (const auto& p : chat.value("positions", Json::array())) {
      if (p["list"]["@type"] == "chatListMain" && p.value("is_pinned", false)) return true;
    }
    return false;
  });
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), chatId);
  // The world keeps the requests it took by type, and one send must show as one request, not as a
  // second one when it succeeds.
  EXPECT_EQ(world.received("sendMessage").size(), 1u);
}

// There are two ways to be refused. Where the client's own rights forbid writing, the request
// itself is answered with an error; where only the server knows, the request gets a pending
// message and the failure follows as an update. Both requests go out before the clock moves, so
// one drain holds both stories.
TEST_F(WorldTest, SendingIsRefusedAsTheChatsRightsSay) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  // A channel the user only reads: TDLib refuses at once.
  const std::int64_t channel = chatOfKind("chatTypeSupergroup", true);
  ASSERT_NE(channel, 0);
  const std::string refused =
      client.send({{"@type", "sendMessage"}, {"chat_id", channel}, {"input_message_content", text("hi")}});
  // A chat whose server refuses: pending first, then updateMessageSendFailed with its error.
  const std::int64_t chatId = personChat();
  // Set before the send: the refusal is the server's, so the client still sees a chat it may write
  // to and gets a pending message.
  world.forbidWriting(chatId);
  const std::string pending =
      client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("hi")}});
  // Enough time for the answers and for the sending to fail, so all of it is read from one list.
  world.advance(2000);
  const auto arrived = client.drain();
  ASSERT_NE(answerTo(arrived, refused), nullptr);
  EXPECT_EQ((*answerTo(arrived, refused))["@type"], "error");
  EXPECT_EQ((*answerTo(arrived, refused))["code"], 400);
  EXPECT_EQ((*answerTo(arrived, refused))["message"], "Have no write access to the chat");
  ASSERT_NE(answerTo(arrived, pending), nullptr);
  EXPECT_EQ((*answerTo(arrived, pending))["sending_state"]["@type"], "messageSendingStatePending");
  const auto failed =
      std::find_if(arrived.begin(), arrived.end(), [](const Json& o) { return o["@type"] == "updateMessageSendFailed"; });
  ASSERT_NE(failed, arrived.end());
  EXPECT_EQ((*failed)["error"]["code"], 403);
  EXPECT_EQ((*failed)["error"]["message"], "CHAT_WRITE_FORBIDDEN");
  EXPECT_EQ((*failed)["message"]["sending_state"]["@type"], "messageSendingStateFailed");
  // The failure names the temporary id that the answer gave, so the client can find the message it
  // has on screen.
  EXPECT_EQ(si::int64Of((*failed)["old_message_id"]), si::int64Of((*answerTo(arrived, pending))["id"]));
}

// One message is edited in steps: an id that does not exist, the text it has already, and a new
// text. The refusals must leave the message as it was for the last edit to count as a change.
TEST_F(WorldTest, EditsAnswerAsTdlibDoes) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("first")}});
  world.advance(1000);
  client.drain();
  // The sending has ended by now, so this is the message's server id and not its temporary one.
  const std::int64_t mine = si::int64Of(world.history(chatId).front()["id"]);
  // An empty `error` marks an edit that succeeds.
  struct Case {
    std::int64_t messageId;
    std::string text;
    std::string answerType;
    std::string error;
  };
  // The order matters. "first" is refused as no change only while the message still reads "first",
  // so it has to come before the edit to "second". The unknown id is fifty server ids above the
  // newest message, where nothing exists.
  const std::vector<Case> cases = {
      {mine + 50 * (1 << 20), "x", "error", "Message not found"},
      {mine, "first", "error", "MESSAGE_NOT_MODIFIED"},
      {mine, "second", "message", ""},
  };
  for (const auto& c : cases) {
    const std::string extra = client.send({{"@type", "editMessageText"},
                                           {"chat_id", chatId},
                                           {"message_id", c.messageId},
                                           {"input_message_content", text(c.text)}});
    world.advance(100);
    const auto arrived = client.drain();
    const Json* answer = answerTo(arrived, extra);
    ASSERT_NE(answer, nullptr) << c.text;
    EXPECT_EQ((*answer)["@type"], c.answerType) << c.text;
    if (!c.error.empty()) {
      EXPECT_EQ((*answer)["code"], 400);
      EXPECT_EQ((*answer)["message"], c.error);
      // The checks below are for a successful edit; an error has no content or edit date to look
      // at.
      continue;
    }
    const auto types = typesOf(arrived);
    // The whole list is compared, so a stray update fails as much as a wrong order: the content
    // first, then the edit mark, then the answer.
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.end()),
              (std::vector<std::string>{"updateMessageContent", "updateMessageEdited", "message"}));
    EXPECT_EQ((*answer)["content"]["text"]["text"], "second");
    EXPECT_GT((*answer)["edit_date"].get<int>(), 0);
  }
}

// The pages are read right after two sends, with a message of the fixture under them. The cases
// cover a page from the newest end, one from a given message, and one that reaches past it to
// newer messages.
TEST_F(WorldTest, AHistoryPageAfterASendHasTheNewMessageAtItsNewestEnd) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  // Taken before the sends: the fixture's newest message, which must follow directly under the two
  // sent ones.
  const std::int64_t older = si::int64Of(world.history(chatId).front()["id"]);
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("one")}});
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("two")}});
  world.advance(1000);
  client.drain();
  const auto page = [&](std::int64_t from, int offset, int limit) {
    const std::string extra = client.send({{"@type", "getChatHistory"},
                                           {"chat_id", chatId},
                                           {"from_message_id", from},
                                           {"offset", offset},
                                           {"limit", limit},
                                           {"only_local", false}});
    world.advance(100);
    const auto arrived = client.drain();
    std::vector<std::string> texts;
    const Json* answer = answerTo(arrived, extra);
    // An empty list is returned when there is no answer or an error, so the comparison fails with
    // readable output instead of a null being read.
    if (answer == nullptr || (*answer)["@type"] != "messages") return texts;
    for (const auto& m : (*answer)["messages"]) {
      // The fixture's message is shown as "older" whatever it says, so the expected lists do not
      // hang on the fixture's texts.
      texts.push_back(si::int64Of(m["id"]) == older ? "older" : m["content"]["text"].value("text", "?"));
    }
    return texts;
  };
  // Starting from message 0 means from the newest one.
  EXPECT_EQ(page(0, 0, 2), (std::vector<std::string>{"two", "one"}));
  const std::int64_t two = si::int64Of(world.history(chatId).front()["id"]);
  const std::int64_t one = si::int64Of(world.history(chatId)[1]["id"]);
  // The two sends get neighbouring server ids, one step of 2^20 apart, with no gap between them.
  EXPECT_EQ(two - one, 1 << 20) << "server ids follow each other";
  // From a message, that message included; a negative offset reaches newer ones.
  EXPECT_EQ(page(one, 0, 2), (std::vector<std::string>{"one", "older"}));
  // Offset -1 starts the page one message above the named one, so three messages from "one" are
  // "two", "one" and "older".
  EXPECT_EQ(page(one, -1, 3), (std::vector<std::string>{"two", "one", "older"}));
}

// What a write sends back: the types of the objects that arrive for it, in order, ending with its
// answer (or the error's message).
std::vector<std::string> replyTo(RawClient& client, World& world, Json request) {
  const std::string extra = client.send(std::move(request));
  // For worlds on the automatic clock: the call adds no time and only waits until what is due has
  // gone out, so the reply is in the queue when it is drained.
  world.advance(0);
  std::vector<std::string> types;
  for (const auto& o : client.drain()) {
    // The sign-in state belongs to the start of the client. It can arrive with the first request
    // and would otherwise stand in that request's list.
    if (o.value("@type", "") == "updateAuthorizationState") continue;
    // An error is written with its message, so a table of expected replies can tell one refusal
    // from another.
    types.push_back(o.value("@type", "") == "error" ? "error " + o.value("message", "") : o.value("@type", ""));
    // The list ends with the request's own answer; what comes after it is not part of the reply.
    if (o.value("@extra", Json()) == extra) break;
  }
  return types;
}

// The answer to a request, after what came before it.
Json answerTo(RawClient& client, World& world, Json request) {
  // Told apart from the other answerTo() by its arguments: this one sends the request itself and
  // returns a copy, so the result outlives the drained list. Without an answer it returns null.
  const std::string extra = client.send(std::move(request));
  world.advance(0);
  for (const auto& o : client.drain()) {
    if (o.value("@extra", Json()) == extra) return o;
  }
  return nullptr;
}

// getChats lists the main list in the world's order; searchChatMembers finds a group's writers
// by a word's start and refuses private chats; a sent text keeps the @username mentions TDLib
// finds (a too-short one is none) beside the entities it was sent with.
TEST_F(WorldTest, ReadsListsAndMembersAndKeepsFoundMentions) {
  World world(home);
  world.install(si::TdStandIn::instance());
  RawClient client;
  const Json chats = answerTo(client, world, {{"@type", "getChats"}, {"chat_list", si::chatListMain()}, {"limit", 3}});
  ASSERT_EQ(chats.value("@type", ""), "chats");
  const std::vector<std::int64_t> main = world.chatList("main");
  // At least three chats are needed before the first three are copied for the comparison.
  ASSERT_GE(main.size(), 3u);
  EXPECT_EQ(chats["chat_ids"], Json(std::vector<std::int64_t>(main.begin(), main.begin() + 3)));
  // A limit of zero is refused, not answered with an empty list.
  EXPECT_EQ(answerTo(client, world, {{"@type", "getChats"}, {"limit", 0}}).value("@type", ""), "error");

  const std::int64_t chatId = personChat();
  // chatId is a private chat, which has no members to search.
  EXPECT_EQ(answerTo(client, world, {{"@type", "searchChatMembers"}, {"chat_id", chatId}, {"query", ""}, {"limit", 5}})
                .value("@type", ""),
            "error");
  const std::int64_t group = chatOfKind("chatTypeSupergroup", false);
  std::int64_t writer = 0;
  // Any writer other than the user will do; the loop simply ends with the last one it meets.
  for (const Json& m : world.history(group)) {
    if (m["sender_id"].value("@type", "") == "messageSenderUser" && si::int64Of(m["sender_id"]["user_id"]) != home.myId())
      writer = si::int64Of(m["sender_id"]["user_id"]);
  }
  ASSERT_NE(writer, 0);
  const Json members =
      answerTo(client, world, {{"@type", "searchChatMembers"}, {"chat_id", group}, {"query", ""}, {"limit", 200}});
  ASSERT_EQ(members.value("@type", ""), "chatMembers");
  bool listed = false;
  for (const Json& m : members["members"]) listed = listed || si::int64Of(m["member_id"]["user_id"]) == writer;
  EXPECT_TRUE(listed) << "the group's writer is not among its members";
  // A query that starts no member's name must give an empty list and not an error.
  EXPECT_TRUE(answerTo(client, world, {{"@type", "searchChatMembers"}, {"chat_id", group}, {"query", "zzqx"}, {"limit", 5}})
                  ["members"]
                      .empty());

  // The local name hides the text() helper for the rest of this test, which is why the content
  // below is written out by hand.
  Json text = si::formattedText("Salom @dilnoza_uz va @ab, *bu*");
  text["entities"] = Json::array({Json{{"@type", "textEntity"}, {"offset", 27}, {"length", 4}, {"type", {{"@type", "textEntityTypeBold"}}}}});
  const Json sent = answerTo(client, world,
                             {{"@type", "sendMessage"},
                              {"chat_id", chatId},
                              {"input_message_content", {{"@type", "inputMessageText"}, {"text", text}}}});
  ASSERT_EQ(sent.value("@type", ""), "message");
  const Json entities = sent["content"]["text"]["entities"];
  // Two entities: the mention that was found and the bold one that came with the request. "@ab"
  // adds none, since two letters are too few for a username.
  ASSERT_EQ(entities.size(), 2u) << entities.dump();
  EXPECT_EQ(entities[0]["type"].value("@type", ""), "textEntityTypeMention");
  // "Salom " takes places 0 to 5, so the mention starts at 6. Its length of 11 is the "@" and the
  // ten characters of the name. The found mention stands before the bold entity because the
  // entities are in the order of their offsets.
  EXPECT_EQ(entities[0].value("offset", -1), 6);
  EXPECT_EQ(entities[0].value("length", -1), 11);
  EXPECT_EQ(entities[1]["type"].value("@type", ""), "textEntityTypeBold");
}

// A table of writes, each with the exact list of what comes back. All cases run on one world, so
// each starts from what the ones before it left, and the state at the end is checked once after
// the last.
TEST_F(WorldTest, WritesAnswerWithTdlibsUpdatesInItsOrder) {
  World world(home);  // the journeys' world: the fixtures too, the automatic clock
  world.install(si::TdStandIn::instance());
  RawClient client;
  // In TDLib a private chat has the id of its user, so chatId also serves as the user id when the
  // group is created below.
  const std::int64_t chatId = personChat();
  const std::int64_t message = si::int64Of(world.history(chatId).front()["id"]);
  const std::int64_t group = chatOfKind("chatTypeSupergroup", false);
  // Not the user's message, in a group where the user has no special rights, so both the pin and
  // the deletion must be refused.
  const std::int64_t othersInGroup = si::int64Of(world.history(group).front()["id"]);
  const Json thumbsUp{{"@type", "reactionTypeEmoji"}, {"emoji", "👍"}};
  const Json draft{{"@type", "draftMessage"},
                   {"reply_to", nullptr},
                   {"date", 0},
                   {"content", {{"@type", "draftMessageContentText"}, {"text", si::formattedText("later")}}},
                   {"effect_id", "0"}};
  struct Case {
    const char* what;
    Json request;
    std::vector<std::string> reply;
  };
  // The order of the cases carries meaning. The second reaction is "again" only after the first,
  // and the removal needs it in place. The pin must come before the deletion, as its note becomes
  // the chat's last message; without it, deleting the message would also change the last message
  // and add an update.
  const std::vector<Case> cases = {
      {"react",
       {{"@type", "addMessageReaction"}, {"chat_id", chatId}, {"message_id", message}, {"reaction_type", thumbsUp}},
       {"updateMessageInteractionInfo", "ok"}},
      {"react again: nothing changes",
       {{"@type", "addMessageReaction"}, {"chat_id", chatId}, {"message_id", message}, {"reaction_type", thumbsUp}},
       {"ok"}},
      {"take the reaction back",
       {{"@type", "removeMessageReaction"}, {"chat_id", chatId}, {"message_id", message}, {"reaction_type", thumbsUp}},
       {"updateMessageInteractionInfo", "ok"}},
      {"pin in a private chat",
       {{"@type", "pinChatMessage"}, {"chat_id", chatId}, {"message_id", message}},
       {"updateMessageIsPinned", "updateNewMessage", "updateChatLastMessage", "ok"}},
      {"pin in a group without the right",
       {{"@type", "pinChatMessage"}, {"chat_id", group}, {"message_id", othersInGroup}},
       {"error Not enough rights to manage pinned messages in the chat"}},
      {"delete someone's message in a supergroup",
       {{"@type", "deleteMessages"}, {"chat_id", group}, {"message_ids", {othersInGroup}}, {"revoke", true}},
       {"error Message can't be deleted"}},
      {"a draft", {{"@type", "setChatDraftMessage"}, {"chat_id", chatId}, {"draft_message", draft}}, {"updateChatDraftMessage", "ok"}},
      {"archive",
       {{"@type", "addChatToList"}, {"chat_id", chatId}, {"chat_list", si::chatListArchive()}},
       // Each list's count of chats changes: the archive's and the main list's.
       {"updateChatPosition", "updateChatPosition", "updateUnreadChatCount", "updateUnreadChatCount", "ok"}},
      {"a group of one person",
       {{"@type", "createNewBasicGroupChat"}, {"user_ids", Json::array({chatId})}, {"title", "Oila"}},
       {"updateBasicGroup", "updateNewChat", "updateNewMessage", "updateChatLastMessage", "updateUnreadChatCount",
        "createdBasicGroupChat"}},
      {"a name", {{"@type", "setName"}, {"first_name", "Dilnoza"}, {"last_name", ""}}, {"updateUser", "ok"}},
      {"an empty name", {{"@type", "setName"}, {"first_name", " "}, {"last_name", ""}}, {"error First name must be non-empty"}},
      {"an option",
       {{"@type", "setOption"}, {"name", "use_pfs"}, {"value", {{"@type", "optionValueBoolean"}, {"value", true}}}},
       {"updateOption", "ok"}},
      // The pin's note is the chat's last message now: the last message stays.
      {"delete for everyone in a private chat",
       {{"@type", "deleteMessages"}, {"chat_id", chatId}, {"message_ids", {message}}, {"revoke", true}},
       {"updateDeleteMessages", "ok"}},
  };
  for (const auto& c : cases) EXPECT_EQ(replyTo(client, world, c.request), c.reply) << c.what;
  // What the world holds afterwards.
  const auto archive = world.chatList("archive");
  // The chat moved as a whole: it is in the archive and no longer in the main list, checked on the
  // world's own data and not on the updates.
  EXPECT_NE(std::find(archive.begin(), archive.end(), chatId), archive.end());
  const auto main = world.chatList("main");
  EXPECT_EQ(std::find(main.begin(), main.end(), chatId), main.end());
  EXPECT_EQ(world.me()["first_name"], "Dilnoza");
  EXPECT_FALSE(world.message(chatId, message).has_value());
}

// A photo is made of a picture only: a file that is none goes up and the server refuses it, as
// TDLib reports it (the pending message, then updateMessageSendFailed with the server's error).
TEST_F(WorldTest, APhotoOfAFileThatIsNoPictureFailsOnceUploaded) {
  // `outcome` is the one update that may end the send; the check at the end compares the whole
  // list of endings with it.
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* outcome;  // the update that ends the send
  };
  // All three files get a name ending in .jpg, so the name cannot decide the result. They differ
  // in their first bytes, which are what tells a picture from another file here.
  const Case cases[] = {
      {"a JPEG", QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(2'000, 'j'), "updateMessageSendSucceeded"},
      {"a PNG", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(2'000, 'p'), "updateMessageSendSucceeded"},
      {"a PDF named as a picture", QByteArray("%PDF-1.4\n") + QByteArray(2'000, 'x'), "updateMessageSendFailed"},
  };
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  QTemporaryDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(QString::fromLatin1(c.name) + ".jpg");
    {
      // The inner block closes the file, and so writes out its data, before the world is asked to
      // read it.
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(c.bytes);
    }
    const Json photo{{"@type", "inputMessagePhoto"},
                     {"photo",
                      {{"@type", "inputPhoto"},
                       {"photo", {{"@type", "inputFileLocal"}, {"path", path.toStdString()}}},
                       {"thumbnail", nullptr},
                       {"video", nullptr},
                       {"added_sticker_file_ids", Json::array()},
                       {"width", 0},
                       {"height", 0}}},
                     {"caption", si::formattedText("")},
                     {"show_caption_above_media", false},
                     {"self_destruct_type", nullptr},
                     {"has_spoiler", false}};
    const std::string sent =
        client.send({{"@type", "sendMessage"}, {"chat_id", personChat()}, {"input_message_content", photo}});
    // Enough for the upload and the server's verdict after it, so both the pending answer and the
    // ending are in one list.
    world.advance(5000);
    const auto arrived = client.drain();
    ASSERT_NE(answerTo(arrived, sent), nullptr);
    // The pending message is expected for the bad file as well: the refusal comes only after the
    // upload, never as the answer to the request.
    EXPECT_EQ((*answerTo(arrived, sent))["sending_state"]["@type"], "messageSendingStatePending");
    std::vector<std::string> ends;
    for (const auto& o : arrived) {
      // Every ending is gathered, so a send that both failed and succeeded, or ended twice, would
      // be seen.
      if (o["@type"] == "updateMessageSendSucceeded" || o["@type"] == "updateMessageSendFailed") ends.push_back(o["@type"]);
      if (o["@type"] == "updateMessageSendFailed") {
        EXPECT_EQ(o["error"]["code"], 400);
        EXPECT_EQ(o["error"]["message"], "IMAGE_PROCESS_FAILED");
        // Sending the same file again could not help, so the failed message must not offer a
        // retry.
        EXPECT_FALSE(o["message"]["sending_state"]["can_retry"].get<bool>());
      }
    }
    EXPECT_EQ(ends, std::vector<std::string>{c.outcome});
  }
}

// Two transfers are followed through updateFile: an upload started by sending a document, and a
// download of a photo asked for by file id. In both the size must grow step by step to the end,
// and only then is the transfer complete.
TEST_F(WorldTest, FilesUploadAndDownloadWithGrowingSizes) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  QTemporaryDir folder;
  const QString path = folder.filePath("report.pdf");
  {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // 40,000 bytes divide evenly into the four steps expected below.
    out.write(QByteArray(40'000, 'x'));
  }
  const std::int64_t chatId = personChat();
  const Json document{{"@type", "inputMessageDocument"},
                      {"document",
                       {{"@type", "inputDocument"},
                        {"document", {{"@type", "inputFileLocal"}, {"path", path.toStdString()}}},
                        {"thumbnail", nullptr},
                        {"disable_content_type_detection", false}}},
                      {"caption", si::formattedText("")}};
  const std::string sent =
      client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", document}});
  world.advance(5000);
  const auto arrived = client.drain();
  ASSERT_NE(answerTo(arrived, sent), nullptr);
  const Json& pending = *answerTo(arrived, sent);
  EXPECT_EQ(pending["content"]["document"]["file_name"], "report.pdf");
  EXPECT_TRUE(pending["content"]["document"]["document"]["remote"]["is_uploading_active"].get<bool>());
  // The sizes in the order they were told. Nothing else is transferred before this drain, so the
  // updates need no filter by file id.
  std::vector<std::int64_t> uploaded;
  bool succeededAfterUpload = false;
  for (const auto& o : arrived) {
    if (o["@type"] == "updateFile") uploaded.push_back(o["file"]["remote"]["uploaded_size"].get<std::int64_t>());
    if (o["@type"] == "updateMessageSendSucceeded") {
      // Evaluated when the success comes up in the list, so it is true only if the last size told
      // before that point was the whole file.
      succeededAfterUpload = !uploaded.empty() && uploaded.back() == 40'000;
      EXPECT_TRUE(o["message"]["content"]["document"]["document"]["remote"]["is_uploading_completed"].get<bool>());
    }
  }
  // Four equal steps of 40,000 / 4 = 10,000 bytes, the last of them the complete file.
  EXPECT_EQ(uploaded, (std::vector<std::int64_t>{10'000, 20'000, 30'000, 40'000}));
  EXPECT_TRUE(succeededAfterUpload);

  // A photo of the fixture that is not on disk yet: downloaded in steps until complete.
  std::int32_t remote = 0;
  for (const auto& c : home.script().chats) {
    // The object check comes first, as a chat may have no photo. Only a file that is not complete
    // yet will show progress.
    if (c["photo"].is_object() && !c["photo"]["big"]["local"]["is_downloading_completed"].get<bool>()) {
      remote = c["photo"]["big"]["id"].get<std::int32_t>();
      break;
    }
  }
  ASSERT_NE(remote, 0);
  // Two requests for the same file go out together, one with a proper priority and one with 0. The
  // refused one must not stop or restart the other's download.
  const std::string download =
      client.send({{"@type", "downloadFile"}, {"file_id", remote}, {"priority", 1}, {"offset", 0}, {"limit", 0},
                   {"synchronous", false}});
  const std::string refused =
      client.send({{"@type", "downloadFile"}, {"file_id", remote}, {"priority", 0}, {"offset", 0}, {"limit", 0},
                   {"synchronous", false}});
  world.advance(5000);
  const auto got = client.drain();
  ASSERT_NE(answerTo(got, download), nullptr);
  EXPECT_TRUE((*answerTo(got, download))["local"]["is_downloading_active"].get<bool>());
  EXPECT_EQ((*answerTo(got, refused))["message"], "Parameter priority must be between 1 and 32");
  Json last;
  int steps = 0;
  for (const auto& o : got) {
    // Filtered by file id, so updates of another file cannot add to the count; `last` ends as the
    // file's final state.
    if (o["@type"] == "updateFile" && o["file"]["id"] == remote) {
      ++steps;
      last = o["file"];
    }
  }
  EXPECT_EQ(steps, 4);
  ASSERT_TRUE(last.is_object());
  EXPECT_TRUE(last["local"]["is_downloading_completed"].get<bool>());
  EXPECT_EQ(last["local"]["downloaded_size"], last["size"]);
  // The path must lead to a real file, since the program opens it. It lies in the world's
  // temporary folder, so it is there only as long as the world is.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(last["local"]["path"].get<std::string>())));
}

// What may be done with a message depends on the chat and on whose message it is. The two cases
// stand at opposite ends: the user's own text in a private chat, and a post in a channel where the
// user has no rights.
TEST_F(WorldTest, MessagePropertiesFollowTheChatAndTheRights) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("mine")}});
  world.advance(1000);
  client.drain();
  const std::int64_t mine = si::int64Of(world.history(chatId).front()["id"]);
  const std::int64_t channel = chatOfKind("chatTypeSupergroup", true);
  const std::int64_t post = si::int64Of(world.history(channel).front()["id"]);
  const auto properties = [&](std::int64_t chat, std::int64_t message) {
    const std::string extra =
        client.send({{"@type", "getMessageProperties"}, {"chat_id", chat}, {"message_id", message}});
    world.advance(100);
    const auto arrived = client.drain();
    const Json* answer = answerTo(arrived, extra);
    // A copy is returned because the pointer leads into a list that ends with this function.
    return answer ? *answer : Json();
  };
  struct Case {
    const char* what;
    std::int64_t chat;
    std::int64_t message;
    bool edit, deleteForAll, reply, pin;
  };
  const std::vector<Case> cases = {
      {"one's own text in a private chat", chatId, mine, true, true, true, true},
      {"a post of a channel one reads", channel, post, false, false, false, false},
  };
  for (const auto& c : cases) {
    const Json p = properties(c.chat, c.message);
    ASSERT_EQ(p.value("@type", ""), "messageProperties") << c.what;
    EXPECT_EQ(p["can_be_edited"], c.edit) << c.what;
    EXPECT_EQ(p["can_be_deleted_for_all_users"], c.deleteForAll) << c.what;
    EXPECT_EQ(p["can_be_replied"], c.reply) << c.what;
    EXPECT_EQ(p["can_be_pinned"], c.pin) << c.what;
    // Forwarding is expected in both cases: it needs no right in the chat the message comes from.
    EXPECT_TRUE(p["can_be_forwarded"].get<bool>()) << c.what;
  }
  // Nine server ids above the newest message there is nothing. The shift is done on a 64-bit
  // number, the width of a message id.
  EXPECT_EQ(properties(chatId, mine + (std::int64_t{9} << 20))["message"], "Message not found");
}

// The message comes from the other side, with no request of the client behind it. The new message
// must be told first, then the chat's last message, then the unread count one higher.
TEST_F(WorldTest, AMessageArrivesAndCountsAsUnread) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  client.send({{"@type", "getOption"}, {"name", "version"}});  // the client is known to the world now
  world.advance(100);
  client.drain();
  const std::int64_t chatId = personChat();
  // Read from the world before the arrival, so the check below is on the change and not on a
  // figure of the fixture.
  const int unread = world.chat(chatId)->value("unread_count", 0);
  // The sender is the chat's own user, the only other person who can write in a private chat.
  const Json m = world.arrive(chatId, (*home.chat(chatId))["type"]["user_id"].get<std::int64_t>(), "Qayerdasan?");
  ASSERT_TRUE(m.is_object());
  world.advance(1);
  const auto arrived = client.drain();
  const auto types = typesOf(arrived);
  ASSERT_GE(types.size(), 3u);
  // Only the first three updates are compared; the counters of the chat lists may follow them and
  // have a test of their own.
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 3),
            (std::vector<std::string>{"updateNewMessage", "updateChatLastMessage", "updateChatReadInbox"}));
  EXPECT_FALSE(arrived.front()["message"]["is_outgoing"].get<bool>());
  EXPECT_EQ(arrived[2]["unread_count"], unread + 1);
  // The message that arrive() returned is the one the history now starts with.
  EXPECT_EQ(si::int64Of(world.history(chatId).front()["id"]), si::int64Of(m["id"]));
}

// History put in quietly reads as older pages under what the chat held, in the pages TDLib
// gives; nothing arrives for it, and the chat's last message and unread count stay.
TEST_F(WorldTest, HistoryPutInQuietlyIsReadAsOlderPagesWithoutAnUpdate) {
  struct Case {
    const char* name;
    std::int64_t chatId;
    bool channel;
  };
  const std::int64_t person = personChat();
  const std::int64_t channel = chatOfKind("chatTypeSupergroup", true);
  for (const Case& c : {Case{"person", person, false}, Case{"channel", channel, true}}) {
    SCOPED_TRACE(c.name);
    si::TdStandIn::instance().reset();
    World world(home, {.clock = WorldClock::Manual});
    world.install(si::TdStandIn::instance());
    RawClient client;
    client.send({{"@type", "getOption"}, {"name", "version"}});
    world.advance(100);
    client.drain();
    ASSERT_NE(c.chatId, 0);
    // A copy of the chat as it was, to compare with after the history is put in.
    const Json before = *world.chat(c.chatId);
    const std::vector<Json> held = world.history(c.chatId);
    ASSERT_FALSE(held.empty());
    // The return value is the number of messages really put in, and here it must be all that were
    // asked for.
    EXPECT_EQ(world.putHistory(c.chatId, 60), 60);
    world.advance(100);
    // The queue was emptied just before, so anything found here would have been caused by the
    // older history.
    EXPECT_TRUE(client.drain().empty()) << "history put in quietly is no news";
    EXPECT_EQ((*world.chat(c.chatId))["last_message"], before["last_message"]);
    EXPECT_EQ(world.chat(c.chatId)->value("unread_count", 0), before.value("unread_count", 0));

    const auto page = [&](std::int64_t from) {
      const std::string extra = client.send({{"@type", "getChatHistory"},
                                             {"chat_id", c.chatId},
                                             {"from_message_id", from},
                                             {"offset", 0},
                                             {"limit", 50},
                                             {"only_local", false}});
      world.advance(100);
      const auto arrived = client.drain();
      const Json* answer = answerTo(arrived, extra);
      return answer != nullptr ? answer->value("messages", Json::array()) : Json::array();
    };
    const Json newest = page(0);
    // The chat held at least one message and got 60 more, so a page of 50 must be full.
    ASSERT_EQ(newest.size(), 50u);
    EXPECT_EQ(newest.front(), held.front()) << "the newest page starts at what the chat held";
    // Both start at the highest value, so the first message passes its comparison and each later
    // one is measured against its neighbour.
    std::int64_t previous = std::numeric_limits<std::int64_t>::max();
    std::int32_t previousDate = std::numeric_limits<std::int32_t>::max();
    for (const auto& m : newest) {
      // Ids must fall strictly, which also rules out duplicates. Dates need only not rise, as two
      // messages can have been written in the same second.
      EXPECT_LT(si::int64Of(m["id"]), previous) << "newest first, each id once";
      EXPECT_LE(m.value("date", 0), previousDate);
      previous = si::int64Of(m["id"]);
      previousDate = m.value("date", 0);
      EXPECT_EQ(m["content"]["@type"], "messageText");
      EXPECT_EQ(m.value("is_channel_post", false), c.channel);
      if (c.channel) EXPECT_EQ(si::int64Of(m["sender_id"]["chat_id"]), c.chatId);
    }
    // After the loop `previous` is the id of the oldest message on the first page, and the next
    // page starts with that message.
    const Json older = page(previous);
    // The first page showed 50 messages and its last one comes again, so 49 are gone. With 10 held
    // there are 70 in all and 70 - 49 = 21 on this page. The count holds while the result stays
    // within the page limit of 50, that is for up to 39 held messages.
    EXPECT_EQ(older.size(), held.size() + 60 - 49) << "the rest, from the oldest of the first page on";
    EXPECT_EQ(world.history(c.chatId).size(), held.size() + 60);
  }
}

// The unmuted chat of the main list with unread messages that is not marked as unread.
std::int64_t unreadChat(const fixtures::HomeAccount& home) {
  // A muted chat would leave the unmuted counters alone, and one marked as unread could still
  // count as unread after it is read. Both are passed over, so that reading the chosen chat lowers
  // all four figures the test checks.
  for (const std::int64_t id : home.listOrder("main")) {
    const Json* c = home.chat(id);
    if (c == nullptr || c->value("unread_count", 0) == 0 || c->value("is_marked_as_unread", false)) continue;
    if ((*c)["notification_settings"].value("mute_for", 0) > 0) continue;
    // The test reads the chat by viewing its last message, so there must be one.
    if (!(*c)["last_message"].is_object()) continue;
    return id;
  }
  return 0;
}

// Returns the last one because counters are told as full figures: a later update replaces an
// earlier one. The pointer leads into `arrived` and is null when none came.
const Json* lastOfType(const std::vector<Json>& arrived, const std::string& type) {
  const Json* found = nullptr;
  for (const auto& o : arrived) {
    if (o.value("@type", "") == type) found = &o;
  }
  return found;
}

// Reading a chat and a message arriving change the main list's counters: TDLib tells
// updateUnreadMessageCount, then updateUnreadChatCount, after the chat's read update; a new
// client starts from the figures of now.
TEST_F(WorldTest, ReadsAndArrivalsTellTheListsUnreadCounters) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  client.send({{"@type", "getOption"}, {"name", "version"}});
  world.advance(100);
  client.drain();
  const std::int64_t chatId = unreadChat(home);
  ASSERT_NE(chatId, 0);
  const int unread = home.chat(chatId)->value("unread_count", 0);
  const fixtures::ListUnread start = home.unread("main");
  // The list's total must cover this chat's own count, or the subtraction below would mean
  // nothing.
  ASSERT_GE(start.messages, unread);

  client.send({{"@type", "viewMessages"},
               {"chat_id", chatId},
               {"message_ids", Json::array({si::int64Of((*home.chat(chatId))["last_message"]["id"])})},
               {"source", nullptr},
               {"force_read", true}});
  world.advance(100);
  auto arrived = client.drain();
  auto types = typesOf(arrived);
  const auto at = [&types](const std::string& t) { return std::find(types.begin(), types.end(), t) - types.begin(); };
  // Makes sure the update came before the pointer to it is read below. The cast gives both sides a
  // signed type for the comparison.
  ASSERT_LT(at("updateUnreadMessageCount"), static_cast<long>(types.size()));
  EXPECT_LT(at("updateChatReadInbox"), at("updateUnreadMessageCount"));
  EXPECT_LT(at("updateUnreadMessageCount"), at("updateUnreadChatCount"));
  const Json* messages = lastOfType(arrived, "updateUnreadMessageCount");
  EXPECT_EQ((*messages)["chat_list"]["@type"], "chatListMain");
  // Reading the chat takes its whole count off the total: with 30 unread in the list and 4 of them
  // here, 26 are left. The chat is not muted, so the unmuted figure falls by the same number.
  EXPECT_EQ((*messages)["unread_count"], start.messages - unread);
  EXPECT_EQ((*messages)["unread_unmuted_count"], start.unmutedMessages - unread);
  const Json* chats = lastOfType(arrived, "updateUnreadChatCount");
  ASSERT_NE(chats, nullptr);
  // One chat fewer is unread, while the number of chats in the list stays as it was.
  EXPECT_EQ((*chats)["unread_count"], start.unreadChats - 1);
  EXPECT_EQ((*chats)["unread_unmuted_count"], start.unreadUnmutedChats - 1);
  EXPECT_EQ((*chats)["total_count"], start.totalChats);

  // Read again: nothing changes, nothing is told.
  client.send({{"@type", "viewMessages"},
               {"chat_id", chatId},
               {"message_ids", Json::array({si::int64Of((*home.chat(chatId))["last_message"]["id"])})},
               {"source", nullptr},
               {"force_read", true}});
  world.advance(100);
  EXPECT_EQ(lastOfType(client.drain(), "updateUnreadMessageCount"), nullptr);

  world.arrive(chatId, (*home.chat(chatId))["type"]["user_id"].get<std::int64_t>(), "Yana bir gap");
  world.advance(1);
  arrived = client.drain();
  // Looked up anew: `arrived` has just been replaced, so the earlier pointers no longer lead to
  // anything.
  messages = lastOfType(arrived, "updateUnreadMessageCount");
  ASSERT_NE(messages, nullptr);
  // All the old unread messages stay read and the new one counts, hence the start figure less the
  // chat's count plus one.
  EXPECT_EQ((*messages)["unread_count"], start.messages - unread + 1);
  chats = lastOfType(arrived, "updateUnreadChatCount");
  ASSERT_NE(chats, nullptr);
  // The chat became unread again, which brings the number of unread chats back to where it began.
  EXPECT_EQ((*chats)["unread_count"], start.unreadChats);

  // The client closes; the next one is told the figures of now at its start.
  world.restart();
  world.advance(100);
  // The old client's last objects are taken off before the next client is made, so they do not
  // stand between its own.
  client.drain();
  RawClient next;
  next.send({{"@type", "setTdlibParameters"}});
  world.advance(100);
  arrived = next.drain();
  messages = nullptr;
  // A new client is told the counters of more than one list, so the main list's is picked out by
  // its key; the last update of that type alone could belong to another list.
  for (const auto& o : arrived) {
    if (o.value("@type", "") == "updateUnreadMessageCount" && o["chat_list"]["@type"] == "chatListMain") messages = &o;
  }
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ((*messages)["unread_count"], start.messages - unread + 1);
}

// A document sent from a path on disk; the file has to be written and closed before the request
// goes out. Both sends and media edits use it.
Json document(const std::string& path) {
  return {{"@type", "inputMessageDocument"},
          {"document",
           {{"@type", "inputDocument"},
            {"document", {{"@type", "inputFileLocal"}, {"path", path}}},
            {"thumbnail", nullptr},
            {"disable_content_type_detection", false}}},
          {"caption", si::formattedText("")}};
}

// editMessageMedia answers once the new file is up, after the upload, the changed content and
// the edit; TDLib's errors for what it cannot change; and no edit once the message is older
// than TDLib's 48 hours (five minutes more for an edit itself).
TEST_F(WorldTest, MediaEditsAndTheEditTimeLimitAnswerAsTdlibDoes) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  QTemporaryDir dir;
  const QString first = dir.filePath("hisobot.pdf");
  const QString second = dir.filePath("hisobot-2.pdf");
  // Each file is closed at the end of its turn, so both are complete on disk before the first
  // send.
  for (const QString& path : {first, second}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
  }
  const std::int64_t chatId = personChat();
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", document(first.toStdString())}});
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("matn")}});
  world.advance(2000);
  client.drain();
  const auto history = world.history(chatId);
  // The document was sent first and the text second, and the history is newest first, so the text
  // is at 0 and the document at 1.
  const std::int64_t textId = si::int64Of(history[0]["id"]);
  const std::int64_t documentId = si::int64Of(history[1]["id"]);
  ASSERT_EQ(history[1]["content"]["@type"], "messageDocument");

  struct Case {
    const char* what;
    std::int64_t messageId;
    Json content;
    std::string error;
  };
  // Each case gives a message the kind of content it cannot take, once in each direction. Both
  // must be refused without changing the message, as the document is edited right after.
  const std::vector<Case> refused = {
      {"a text for media", documentId, text("x"), "Unsupported input message content type"},
      {"media for a text", textId, document(second.toStdString()), "There is no media in the message to edit"},
  };
  for (const auto& c : refused) {
    const std::string extra = client.send(
        {{"@type", "editMessageMedia"}, {"chat_id", chatId}, {"message_id", c.messageId}, {"input_message_content", c.content}});
    world.advance(1000);
    const auto arrived = client.drain();
    ASSERT_NE(answerTo(arrived, extra), nullptr) << c.what;
    EXPECT_EQ((*answerTo(arrived, extra))["code"], 400) << c.what;
    EXPECT_EQ((*answerTo(arrived, extra))["message"], c.error) << c.what;
  }

  const std::string extra = client.send({{"@type", "editMessageMedia"},
                                         {"chat_id", chatId},
                                         {"message_id", documentId},
                                         {"input_message_content", document(second.toStdString())}});
  world.advance(20);
  // The answer to a media edit waits for the upload, unlike that of a text edit, which comes after
  // the usual delay. This drain also takes away what was told of the upload so far.
  EXPECT_EQ(answerTo(client.drain(), extra), nullptr) << "answered before the upload";
  world.advance(2000);
  const auto arrived = client.drain();
  const Json* answer = answerTo(arrived, extra);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ((*answer)["@type"], "message");
  EXPECT_EQ((*answer)["content"]["document"]["file_name"], "hisobot-2.pdf");
  EXPECT_GT((*answer)["edit_date"].get<int>(), 0);
  // Runs of the same type become one entry, since the number of upload steps is not the point
  // here: updateFile, updateFile, updateMessageContent reads as updateFile, updateMessageContent.
  std::vector<std::string> order;
  for (const auto& t : typesOf(arrived)) {
    if (order.empty() || order.back() != t) order.push_back(t);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"updateFile", "updateMessageContent", "updateMessageEdited", "message"}));

  // Two days later.
  world.advance(std::int64_t{48} * 3600 * 1000 - 60'000);
  const auto edit = [&](const std::string& value) {
    const std::string e = client.send({{"@type", "editMessageText"},
                                       {"chat_id", chatId},
                                       {"message_id", textId},
                                       {"input_message_content", text(value)}});
    world.advance(100);
    const auto got = client.drain();
    return answerTo(got, e) ? *answerTo(got, e) : Json();
  };
  EXPECT_EQ(edit("48 soat ichida").value("@type", ""), "message") << "within the limit and its five minutes";
  // The edit above came some 54 seconds short of 48 hours after the sending, as about 6 seconds
  // had passed before the long advance. Ten more minutes bring the message to about 48 hours and 9
  // minutes, past the limit and its extra five minutes.
  world.advance(10 * 60'000);
  const Json late = edit("kech");
  EXPECT_EQ(late.value("code", 0), 400);
  EXPECT_EQ(late.value("message", ""), "Message can't be edited");
  // The properties must agree with the refusal, because the program decides by them whether to
  // offer editing at all.
  const std::string props = client.send({{"@type", "getMessageProperties"}, {"chat_id", chatId}, {"message_id", textId}});
  world.advance(100);
  const auto got = client.drain();
  ASSERT_NE(answerTo(got, props), nullptr);
  EXPECT_FALSE((*answerTo(got, props))["can_be_edited"].get<bool>());
}

// A message's place among the chat's messages of a filter, counted from the newest; TDLib
// refuses a filter it keeps no counts of.
TEST_F(WorldTest, AMessagesPositionCountsFromTheNewestOfItsFilter) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  QTemporaryDir dir;
  const QString path = dir.filePath("jadval.pdf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(3000, 'y'));
  // Closed by hand, as the file object lives to the end of the test and the data must be on disk
  // before the sends.
  f.close();
  const std::int64_t chatId = personChat();
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", document(path.toStdString())}});
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", document(path.toStdString())}});
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("oxiri")}});
  world.advance(2000);
  client.drain();
  const auto history = world.history(chatId);
  // Newest first the history is the text, the second document, the first document, so the older
  // document is at 2 and the newer at 1.
  const std::int64_t older = si::int64Of(history[2]["id"]);
  const std::int64_t newer = si::int64Of(history[1]["id"]);
  const Json documents{{"@type", "searchMessagesFilterDocument"}};
  struct Case {
    std::int64_t messageId;
    Json filter;
    std::string answer;
  };
  // The text is the newest message but no document, so it is not counted: the newer document is at
  // place 1 and the older at 2. Any documents the fixture has lie further back and do not change
  // these numbers.
  const std::vector<Case> cases = {
      {newer, documents, "count 1"},
      {older, documents, "count 2"},
      {older, {{"@type", "searchMessagesFilterEmpty"}}, "error The filter is not supported"},
      {older + (std::int64_t{40} << 20), documents, "error Message not found"},
  };
  for (const auto& c : cases) {
    const std::string extra = client.send(
        {{"@type", "getChatMessagePosition"}, {"chat_id", chatId}, {"message_id", c.messageId}, {"filter", c.filter}, {"topic_id", nullptr}});
    world.advance(100);
    const auto arrived = client.drain();
    const Json* a = answerTo(arrived, extra);
    ASSERT_NE(a, nullptr);
    // A count and an error are both written as one string, so a single table can hold the two
    // kinds of answer.
    const std::string got = a->value("@type", "") == "count" ? "count " + std::to_string(a->value("count", 0))
                                                               : "error " + a->value("message", std::string());
    EXPECT_EQ(got, c.answer) << c.messageId;
  }
}

// Builds the reply part of a send or a draft; with no quote it replies to the message as a whole.
// It shares its name with the helper that sends a request and is told apart by its argument.
Json replyTo(std::int64_t messageId) { return {{"@type", "inputMessageReplyToMessage"}, {"message_id", messageId}, {"quote", nullptr}}; }

// A sent message replies to what its request names, not to the draft's reply; only a text that
// asks clears the draft; a resent message keeps its reply.
TEST_F(WorldTest, ARepliesToWhatTheRequestNamesAndAResendKeepsIt) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  // Two messages to reply to.
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("birinchi")}});
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("ikkinchi")}});
  world.advance(1000);
  client.drain();
  const auto history = world.history(chatId);
  ASSERT_GE(history.size(), 2u);
  // The newest message goes into the draft and the one before it into the request. They must
  // differ, or a reply taken from the draft by mistake would look right.
  const std::int64_t drafted = si::int64Of(history[0]["id"]);
  const std::int64_t named = si::int64Of(history[1]["id"]);
  client.send({{"@type", "setChatDraftMessage"},
               {"chat_id", chatId},
               {"topic_id", nullptr},
               {"draft_message",
                {{"@type", "draftMessage"},
                 {"reply_to", replyTo(drafted)},
                 {"date", 0},
                 {"content", {{"@type", "draftMessageContentText"}, {"text", si::formattedText("qoralama")}}},
                 {"effect_id", "0"},
                 {"suggested_post_info", nullptr}}}});
  world.advance(100);
  client.drain();

  // The same content goes out twice, with the draft kept, so the second send still finds a draft
  // with a reply in it that it must ignore.
  Json kept = text("javob");
  kept["clear_draft"] = false;
  const std::string toNamed =
      client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"reply_to", replyTo(named)}, {"input_message_content", kept}});
  const std::string toNone = client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", kept}});
  world.advance(1000);
  auto arrived = client.drain();
  ASSERT_NE(answerTo(arrived, toNamed), nullptr);
  EXPECT_EQ(si::int64Of((*answerTo(arrived, toNamed))["reply_to"]["message_id"]), named);
  ASSERT_NE(answerTo(arrived, toNone), nullptr);
  // No reply was asked for, so there must be none, although the draft of the chat names one.
  EXPECT_TRUE((*answerTo(arrived, toNone)).value("reply_to", Json()).is_null());
  EXPECT_EQ(lastOfType(arrived, "updateChatDraftMessage"), nullptr) << "clear_draft false keeps the draft";
  // The replied message, as getRepliedMessage gives it.
  std::int64_t reply = 0;
  // The reply is looked up in the history by what it replies to, as its id changed from the
  // temporary one when it was sent.
  for (const Json& m : world.history(chatId)) {
    if (m.value("reply_to", Json()).is_object() && si::int64Of(m["reply_to"]["message_id"]) == named) reply = si::int64Of(m["id"]);
  }
  ASSERT_NE(reply, 0);
  const std::string replied = client.send({{"@type", "getRepliedMessage"}, {"chat_id", chatId}, {"message_id", reply}});
  world.advance(100);
  const auto repliedArrived = client.drain();
  ASSERT_NE(answerTo(repliedArrived, replied), nullptr);
  EXPECT_EQ(si::int64Of((*answerTo(repliedArrived, replied))["id"]), named);
  EXPECT_TRUE(world.chat(chatId)->value("draft_message", Json()).is_object());
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("tozalaydi")}});
  world.advance(1000);
  arrived = client.drain();
  ASSERT_NE(lastOfType(arrived, "updateChatDraftMessage"), nullptr);
  // The content of text() has clear_draft set, so this send empties the draft, which is told as a
  // null draft.
  EXPECT_TRUE((*lastOfType(arrived, "updateChatDraftMessage"))["draft_message"].is_null());

  // Sent while every network request fails: some fail so that they may be resent.
  world.faults(3, {.failPercent = 100, .latePercent = 0, .restart = false});
  // Several sends, because the kind of failure differs from one to the next and at least one must
  // be open to a retry. The fixed seed keeps the result the same in each run.
  for (int i = 0; i < 8; ++i) {
    client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"reply_to", replyTo(named)}, {"input_message_content", text("qayta " + std::to_string(i))}});
  }
  world.advance(2000);
  std::int64_t failedId = 0;
  for (const auto& o : client.drain()) {
    if (o.value("@type", "") == "updateMessageSendFailed" && o["message"]["sending_state"].value("can_retry", false)) {
      failedId = si::int64Of(o["message"]["id"]);
    }
  }
  ASSERT_NE(failedId, 0);
  // The faults go off before the resend, which would otherwise fail as well.
  world.faultsOff();
  const std::string resent = client.send({{"@type", "resendMessages"}, {"chat_id", chatId}, {"message_ids", Json::array({failedId})}, {"quote", nullptr}});
  world.advance(2000);
  arrived = client.drain();
  ASSERT_NE(answerTo(arrived, resent), nullptr);
  const Json& again = (*answerTo(arrived, resent))["messages"];
  ASSERT_EQ(again.size(), 1u);
  // The reply is checked twice: on the message that is pending again, and below on the sent one
  // that takes its place.
  EXPECT_EQ(si::int64Of(again[0]["reply_to"]["message_id"]), named);
  const Json* succeeded = lastOfType(arrived, "updateMessageSendSucceeded");
  ASSERT_NE(succeeded, nullptr);
  EXPECT_EQ(si::int64Of((*succeeded)["message"]["reply_to"]["message_id"]), named);
}

// A send is answered at once with the message being sent, however slow the network: the
// delay shows in the send's result. A failed message is sent again only as TDLib lets it: one
// that may be retried, after its wait, which reads shorter as time passes; TDLib's words for
// each refusal.
TEST_F(WorldTest, ASendAnswersAtOnceAndAFailedOneIsResentOnlyAsTdlibAllows) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();

  // Every request is late and none fails, so whatever is slow in this part comes from the network
  // alone.
  world.faults(5, {.failPercent = 0, .latePercent = 100, .maxLateMs = 4000, .restart = false});
  const std::string slow = client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("sekin")}});
  world.advance(50);
  auto arrived = client.drain();
  ASSERT_NE(answerTo(arrived, slow), nullptr) << "the send's answer waited for the network";
  EXPECT_EQ((*answerTo(arrived, slow))["sending_state"].value("@type", ""), "messageSendingStatePending");
  EXPECT_EQ(lastOfType(arrived, "updateMessageSendSucceeded"), nullptr) << "the late network sent it at once";
  // With the 50 ms before, this lies past the longest delay of 4,000 ms and the time a send takes
  // anyway.
  world.advance(5000);
  EXPECT_NE(lastOfType(client.drain(), "updateMessageSendSucceeded"), nullptr);

  // Every send fails: some may be retried after a wait (429), some never (PEER_FLOOD).
  world.faults(3, {.failPercent = 100, .latePercent = 0, .restart = false});
  // Sixteen sends under one fixed seed, enough for both kinds of failure looked for below to turn
  // up.
  for (int i = 0; i < 16; ++i) {
    client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("rad " + std::to_string(i))}});
  }
  world.advance(1000);
  Json waiting;
  Json never;
  for (const auto& o : client.drain()) {
    if (o.value("@type", "") != "updateMessageSendFailed") continue;
    const Json& state = o["message"]["sending_state"];
    // A wait of at least 3 seconds is needed, because the steps that follow use up more than two
    // seconds and the wait must still be running when it is read again.
    if (state.value("can_retry", false) && state.value("retry_after", 0.0) >= 3) waiting = o["message"];
    // The default is true, so a state without the field is not taken for one that can never be
    // retried.
    if (!state.value("can_retry", true)) never = o["message"];
  }
  ASSERT_TRUE(waiting.is_object());
  ASSERT_TRUE(never.is_object());
  world.faultsOff();
  const double wait = waiting["sending_state"].value("retry_after", 0.0);
  // Gives one word for each result: "none" without an answer, the message of an error, or the type
  // of the answer.
  const auto resend = [&](std::int64_t id) {
    const std::string extra =
        client.send({{"@type", "resendMessages"}, {"chat_id", chatId}, {"message_ids", Json::array({id})}, {"quote", nullptr}});
    world.advance(100);
    const auto answered = client.drain();
    const Json* a = answerTo(answered, extra);
    if (a == nullptr) return std::string("none");
    return a->value("@type", "") == "error" ? a->value("message", std::string()) : a->value("@type", "");
  };
  EXPECT_EQ(resend(si::int64Of(waiting["id"])), "Message can't be re-sent yet");
  EXPECT_EQ(resend(si::int64Of(never["id"])), "Message can't be re-sent");
  EXPECT_EQ(resend(si::int64Of(waiting["id"]) + 1000000), "Message not found");
  std::int64_t sentId = 0;
  // A message without a sending state has been sent, so it is one there is nothing to resend.
  for (const Json& m : world.history(chatId)) {
    if (m.value("sending_state", Json()).is_null()) sentId = si::int64Of(m["id"]);
  }
  EXPECT_EQ(resend(sentId), "Message is not failed to send");
  // The wait reads as what is left of it: some 2.2 s have passed since the failure came.
  world.advance(1000);
  const std::string asked = client.send({{"@type", "getMessageLocally"}, {"chat_id", chatId}, {"message_id", waiting["id"]}});
  world.advance(100);
  arrived = client.drain();
  ASSERT_NE(answerTo(arrived, asked), nullptr);
  const double left = (*answerTo(arrived, asked))["sending_state"].value("retry_after", -1.0);
  // The time left must have fallen by between 2 and 3 seconds. With a wait of 5 it has to read
  // between 2 and 3; a figure fixed at the failure would still read 5.
  EXPECT_LT(left, wait - 2);
  EXPECT_GT(left, wait - 3);
  // The rest of the wait in milliseconds and a little more: with 2.8 seconds left the clock moves
  // by 2,900. The margin makes up for what is lost in the rounding.
  world.advance(static_cast<std::int64_t>(left * 1000) + 100);
  client.drain();
  EXPECT_EQ(resend(si::int64Of(waiting["id"])), "messages");
}

// The requests of a journey's start and a few writes, under faults; what befalls them.
std::vector<FaultRecord> runWithFaults(const fixtures::HomeAccount& home, std::uint32_t seed, std::int64_t chatId,
                                       std::vector<std::string>* answers) {
  si::TdStandIn::instance().reset();
  World world(home, {.clock = WorldClock::Manual});
  // The faults are set before the world is installed, so the first request already falls under the
  // seed.
  world.faults(seed, {.failPercent = 30, .latePercent = 30, .restart = false});
  world.install(si::TdStandIn::instance());
  RawClient client;
  std::vector<std::string> extras;
  // Three requests in each round, always in this order. The test reads the answers by that
  // pattern: places 0, 3, 6 are sends, 1, 4, 7 searches and 2, 5, 8 options.
  for (int i = 0; i < 12; ++i) {
    extras.push_back(client.send(
        {{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("m" + std::to_string(i))}}));
    extras.push_back(client.send({{"@type", "searchMessages"}, {"query", "Salom"}, {"limit", 5}}));
    extras.push_back(client.send({{"@type", "getOption"}, {"name", "version"}}));
  }
  std::vector<Json> arrived;
  // Ten seconds in steps of 100 ms, which leaves time for late answers. The steps are the same for
  // each run, so the clock gives no reason for a difference.
  for (int step = 0; step < 100; ++step) {
    world.advance(100);
    for (auto& o : client.drain()) arrived.push_back(std::move(o));
  }
  for (const auto& extra : extras) {
    const Json* a = answerTo(arrived, extra);
    // The type and the code, with 0 where there is no code: a pending message becomes "message 0".
    // Ids and texts are left out.
    answers->push_back(a == nullptr ? "none" : a->value("@type", "") + " " + std::to_string(a->value("code", 0)));
  }
  return world.faultLog();
}

// The seed alone must decide what befalls the requests. Two runs with 7 have to agree in the log
// and in the answers, and a run with 8 has to differ in the log, which shows that the seed is
// really used.
TEST_F(WorldTest, AFaultSeedReplaysIdentically) {
  const std::int64_t chatId = personChat();
  std::vector<std::string> first, again, other;
  const auto log = runWithFaults(home, 7, chatId, &first);
  EXPECT_EQ(runWithFaults(home, 7, chatId, &again), log);
  EXPECT_EQ(again, first);
  EXPECT_NE(runWithFaults(home, 8, chatId, &other), log);
  // An empty log would pass the loop below without checking anything.
  ASSERT_FALSE(log.empty());
  bool failedSome = false;
  for (const auto& record : log) {
    EXPECT_NE(record.type, "getOption") << "a request TDLib answers locally never fails";
    // rfind with position 0 looks only at the start of the string, so this asks whether the record
    // begins with "error".
    failedSome = failedSome || record.fault.rfind("error", 0) == 0;
  }
  EXPECT_TRUE(failedSome);
  // The options stand at places 2, 5, 8 and so on. They are answered without the network, so no
  // fault may show in them.
  for (std::size_t i = 2; i < first.size(); i += 3) EXPECT_EQ(first[i], "optionValueString 0");
  // Every request is answered: a failed send is still a pending message (its failure comes after).
  for (std::size_t i = 0; i < first.size(); i += 3) EXPECT_EQ(first[i], "message 0");
}

// The restart comes while a request is still open. The old client must get an answer to it, then
// the two closing states as its last objects, and a new client must be able to start on the same
// world.
TEST_F(WorldTest, ARestartClosesTheClientAndAbortsWhatIsOpen) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::string open = client.send({{"@type", "searchMessages"}, {"query", "x"}, {"limit", 5}});
  // This takes the start updates off. The clock has not moved, so the search is still unanswered
  // when the world restarts.
  client.drain();
  world.restart();
  world.advance(100);
  const auto arrived = client.drain();
  const Json* aborted = answerTo(arrived, open);
  ASSERT_NE(aborted, nullptr);
  EXPECT_EQ((*aborted)["code"], 500);
  EXPECT_EQ((*aborted)["message"], "Request aborted");
  // Two objects must be there before the last but one is read.
  ASSERT_GE(arrived.size(), 2u);
  EXPECT_EQ(arrived[arrived.size() - 2]["authorization_state"]["@type"], "authorizationStateClosing");
  EXPECT_EQ(arrived.back()["authorization_state"]["@type"], "authorizationStateClosed");
  // A new client starts from the start updates and gets the account again.
  RawClient next;
  const std::string started = next.send({{"@type", "setTdlibParameters"}});
  world.advance(100);
  const auto again = next.drain();
  ASSERT_FALSE(again.empty());
  // A client is asked for its parameters before anything else, also after a restart.
  EXPECT_EQ(again.front()["authorization_state"]["@type"], "authorizationStateWaitTdlibParameters");
  ASSERT_NE(answerTo(again, started), nullptr);
  EXPECT_EQ((*answerTo(again, started))["@type"], "ok");
}

// A request no one answers gets an error that names its type, and the type goes to a log file
// named by an environment variable. The file must hold nothing of the request's content.
TEST_F(WorldTest, UnansweredRequestTypesAreLoggedByTypeOnly) {
  QTemporaryDir folder;
  const QString log = folder.filePath("unanswered");
  ::setenv("NORVEL_STAND_IN_UNANSWERED", log.toLocal8Bit().constData(), 1);
  // Made after the variable is set and used while it still is.
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::string extra = client.send({{"@type", "getNothingAtAll"}, {"secret", "not in the log"}});
  world.advance(100);
  const auto arrived = client.drain();
  ::unsetenv("NORVEL_STAND_IN_UNANSWERED");
  // The variable is already cleared here. An ASSERT leaves the test at once, so clearing it later
  // could leave the log switched on for the tests that follow.
  ASSERT_NE(answerTo(arrived, extra), nullptr);
  EXPECT_EQ((*answerTo(arrived, extra))["message"], "STAND_IN_UNSCRIPTED getNothingAtAll");
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The whole file is compared: the type and a line end, with no trace of the request's other
  // field.
  EXPECT_EQ(file.readAll(), QByteArray("getNothingAtAll\n"));
  // Only the owner may read the log.
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

// A call as TDLib reports an outgoing one: pending before the answer, created, received, the
// keys exchanged, ready with a 256-byte key; hung up: hanging up, discarded, and the call's
// message in the chat, last.
TEST_F(WorldTest, ACallRingsIsTakenAndEndsWithItsMessageInTheChat) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  // A person of the main list (no bot: a bot cannot be called).
  std::int64_t chatId = 0;
  std::int64_t userId = 0;
  for (const std::int64_t id : home.listOrder("main")) {
    const Json* c = home.chat(id);
    if (c == nullptr || (*c)["type"].value("@type", "") != "chatTypePrivate" || id == home.myId()) continue;
    for (const auto& u : home.script().users) {
      // The chat's type gives only a user id, so the user is looked up to learn whether it is a
      // regular account.
      if (si::int64Of(u["id"]) == si::int64Of((*c)["type"]["user_id"]) && u["type"]["@type"] == "userTypeRegular") {
        userId = si::int64Of(u["id"]);
      }
    }
    // userId is set only when a match was found, so the first chat with a regular user ends the
    // search.
    if (userId != 0) {
      chatId = id;
      break;
    }
  }
  ASSERT_NE(chatId, 0);
  client.drain();
  const std::string create = client.send({{"@type", "createCall"},
                                          {"user_id", userId},
                                          {"protocol", {{"@type", "callProtocol"}}},
                                          {"is_video", false}});
  world.advance(3000);
  std::vector<Json> arrived = client.drain();
  const Json* answer = answerTo(arrived, create);
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(answer->value("@type", ""), "callId") << answer->dump();
  const std::int64_t callId = answer->value("id", std::int64_t{0});
  std::vector<std::string> states;
  bool answeredYet = false;
  for (const Json& o : arrived) {
    // The answer is known by its address in the list, which works because the loop goes over
    // references to the elements `answer` points into.
    if (&o == answer) answeredYet = true;
    if (o.value("@type", "") != "updateCall") continue;
    EXPECT_EQ(o["call"].value("id", std::int64_t{0}), callId);
    EXPECT_TRUE(o["call"].value("is_outgoing", false));
    const Json& state = o["call"]["state"];
    std::string name = state.value("@type", "");
    if (name == "callStatePending") {
      // The pending state comes three times with different flags. They are added to the name, so
      // the list below can tell the call being made, created on the server and received by the
      // other side.
      name += state.value("is_created", false) ? "+created" : "";
      name += state.value("is_received", false) ? "+received" : "";
      if (states.empty()) EXPECT_FALSE(answeredYet) << "the first pending comes before the answer";
    }
    if (name == "callStateReady") {
      // TDLib's JSON carries bytes as base64, so the key is decoded before its length is measured.
      EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(state.value("encryption_key", ""))).size(), 256);
      EXPECT_TRUE(state.value("allow_p2p", false));
    }
    states.push_back(name);
  }
  EXPECT_EQ(states, (std::vector<std::string>{"callStatePending", "callStatePending+created",
                                              "callStatePending+created+received", "callStateExchangingKeys",
                                              "callStateReady"}));

  const std::string discard =
      client.send({{"@type", "discardCall"}, {"call_id", callId}, {"duration", 42}, {"is_video", false}});
  world.advance(1000);
  arrived = client.drain();
  ASSERT_NE(answerTo(arrived, discard), nullptr);
  EXPECT_EQ(answerTo(arrived, discard)->value("@type", ""), "ok");
  std::vector<std::string> types;
  for (const Json& o : arrived) {
    std::string t = o.value("@type", "");
    // The state is added to the update's type, so that the two updates of the call read
    // differently in the list.
    if (t == "updateCall") t += ":" + o["call"]["state"].value("@type", "");
    // The answer is left out, so the list fixes the order of the updates and not the answer's
    // place among them.
    if (t != "ok") types.push_back(t);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"updateCall:callStateHangingUp", "updateCall:callStateDiscarded",
                                             "updateNewMessage", "updateChatLastMessage"}));
  const std::vector<Json> history = world.history(chatId);
  ASSERT_FALSE(history.empty());
  const Json content = history.front()["content"];
  EXPECT_EQ(content.value("@type", ""), "messageCall");
  // The duration comes from the discard request, 42 seconds, and not from the time that passed on
  // the world's clock.
  EXPECT_EQ(content.value("duration", 0), 42);
  EXPECT_EQ(content["discard_reason"].value("@type", ""), "callDiscardReasonHungUp");
}

// The index of the first object of `type` among `arrived`, arrived.size() when none came.
std::size_t indexOf(const std::vector<Json>& arrived, const std::string& type) {
  // When the type did not come this equals arrived.size(), so "nothing was posted" is a comparison
  // with the size, and "came before the answer" fails for something that never came.
  const auto types = typesOf(arrived);
  return static_cast<std::size_t>(std::find(types.begin(), types.end(), type) - types.begin());
}

// A payment is tried in four states: too few Stars, an unknown form, everything right, and paid
// already. The balance is read after them, because a refused payment must not take anything.
TEST_F(WorldTest, TheShopsStarsInvoiceIsPaidOnceWithItsFormAndNeverBeyondTheBalance) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  client.send({{"@type", "getMe"}});
  world.advance(20);
  client.drain();
  const World::Shop shop = world.shop();
  // One Star less than the price, the closest balance that must still be refused.
  world.setStarCount(shop.invoiceStars - 1);
  const Json invoice = world.offerInvoice();
  ASSERT_FALSE(invoice.is_null());
  world.advance(20);
  const auto offered = client.drain();
  ASSERT_LT(indexOf(offered, "updateNewMessage"), offered.size());
  EXPECT_EQ(offered[indexOf(offered, "updateNewMessage")]["message"]["content"]["@type"], "messageInvoice");
  // The invoice is named by its message. The bot's id serves as the chat id, as private chats have
  // the id of their user.
  const Json input{{"@type", "inputInvoiceMessage"}, {"chat_id", shop.shopBotId}, {"message_id", invoice["id"]}};

  const auto pay = [&](const Json& formId) {
    const std::string extra = client.send({{"@type", "sendPaymentForm"}, {"input_invoice", input}, {"payment_form_id", formId},
                                           {"order_info_id", ""}, {"shipping_option_id", ""}, {"credentials", nullptr}, {"tip_amount", 0}});
    world.advance(20);
    const auto arrived = client.drain();
    const Json* answer = answerTo(arrived, extra);
    // Both parts are copies: the answer itself would otherwise lead into a list that ends with
    // this function.
    return std::pair{answer != nullptr ? *answer : Json(), arrived};
  };
  const std::string asked = client.send({{"@type", "getPaymentForm"}, {"input_invoice", input}, {"theme", nullptr}});
  world.advance(20);
  const auto formed = client.drain();
  ASSERT_NE(answerTo(formed, asked), nullptr);
  const Json form = *answerTo(formed, asked);
  ASSERT_EQ(form["@type"], "paymentForm");
  EXPECT_EQ(form["type"]["star_count"], shop.invoiceStars);

  struct Refusal {
    const char* name;
    Json formId;
    const char* message;
  };
  for (const Refusal& c : {Refusal{"too few Stars", form["id"], "BALANCE_TOO_LOW"},
                           Refusal{"a form the world never gave", Json("12345"), "FORM_EXPIRED"}}) {
    // The balance is raised before the unknown form is tried, so that too few Stars cannot be the
    // reason for the refusal. The ten Stars above the price are what must remain after paying.
    if (std::string(c.message) == "FORM_EXPIRED") world.setStarCount(shop.invoiceStars + 10);
    const auto [answer, arrived] = pay(c.formId);
    EXPECT_EQ(answer.value("@type", ""), "error") << c.name;
    EXPECT_EQ(answer.value("message", ""), c.message) << c.name;
    EXPECT_EQ(indexOf(arrived, "updateNewMessage"), arrived.size()) << c.name << ": something was posted";
  }
  // Still the price and ten more: neither refusal took anything.
  EXPECT_EQ(world.starCount(), shop.invoiceStars + 10);

  const auto [paid, arrived] = pay(form["id"]);
  ASSERT_EQ(paid.value("@type", ""), "paymentResult");
  EXPECT_TRUE(paid.value("success", false));
  // The price is gone once, and the ten Stars above it are left.
  EXPECT_EQ(world.starCount(), 10);
  // The balance, the payment's message and the invoice marked with it, all before the answer.
  const std::size_t answered = indexOf(arrived, "paymentResult");
  // Each of these checks says two things: the update came, and it came before the answer. An
  // absent one would give the size of the list, which is not below the answer's place.
  ASSERT_LT(indexOf(arrived, "updateOwnedStarCount"), answered);
  EXPECT_EQ(arrived[indexOf(arrived, "updateOwnedStarCount")]["star_amount"]["star_count"], 10);
  ASSERT_LT(indexOf(arrived, "updateNewMessage"), answered);
  const Json receipt = arrived[indexOf(arrived, "updateNewMessage")]["message"];
  EXPECT_EQ(receipt["content"]["@type"], "messagePaymentSuccessful");
  EXPECT_TRUE(receipt.value("is_outgoing", false));
  // The links go both ways: the payment's message names the invoice, and the invoice's new content
  // names the payment's message as its receipt.
  EXPECT_EQ(si::int64Of(receipt["content"]["invoice_message_id"]), si::int64Of(invoice["id"]));
  ASSERT_LT(indexOf(arrived, "updateMessageContent"), answered);
  EXPECT_EQ(si::int64Of(arrived[indexOf(arrived, "updateMessageContent")]["new_content"]["receipt_message_id"]),
            si::int64Of(receipt["id"]));
  // The same form again: the invoice is closed after one payment, and the balance below shows that
  // nothing more was taken.
  EXPECT_EQ(pay(form["id"]).first.value("message", ""), "INVOICE_ALREADY_PAID");
  EXPECT_EQ(world.starCount(), 10);
}

// A card invoice: its form lists the saved cards; order information that lacks what the invoice
// needs is refused in the server's words, a whole one opens the shipping options; a saved card
// pays only with a temporary password made from the account's password, and only once.
TEST_F(WorldTest, ACardInvoicesOrderIsCheckedAndASavedCardPaysWithATemporaryPassword) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  client.send({{"@type", "getMe"}});
  world.advance(20);
  client.drain();
  const World::Shop shop = world.shop();
  const Json invoice = world.offerCardInvoice();
  ASSERT_FALSE(invoice.is_null());
  EXPECT_EQ(invoice["content"].value("currency", ""), "USD");
  world.advance(20);
  client.drain();
  const Json input{{"@type", "inputInvoiceMessage"}, {"chat_id", shop.shopBotId}, {"message_id", invoice["id"]}};
  const auto ask = [&](Json request) {
    const std::string extra = client.send(std::move(request));
    world.advance(20);
    const auto arrived = client.drain();
    const Json* answer = answerTo(arrived, extra);
    return std::pair{answer != nullptr ? *answer : Json(), arrived};
  };

  const Json form = ask({{"@type", "getPaymentForm"}, {"input_invoice", input}, {"theme", nullptr}}).first;
  ASSERT_EQ(form.value("@type", ""), "paymentForm") << form.dump();
  ASSERT_EQ(form["type"].value("@type", ""), "paymentFormTypeRegular");
  EXPECT_TRUE(form["type"]["invoice"].value("need_shipping_address", false));
  // Both saved cards are listed before any password is given; the password is needed only to pay
  // with one.
  ASSERT_EQ(form["type"]["saved_credentials"].size(), 2u);

  const Json address{{"@type", "address"},        {"country_code", "UZ"}, {"state", ""},
                     {"city", "Toshkent"},        {"street_line1", "Amir Temur 1"},
                     {"street_line2", ""},        {"postal_code", "100000"}};
  // Complete for this invoice. The e-mail is empty and the order is accepted below, so it is not
  // among the things this invoice needs.
  const Json whole{{"@type", "orderInfo"}, {"name", "Dilnoza"}, {"phone_number", "998901234567"},
                   {"email_address", ""},  {"shipping_address", address}};
  // A copy of the whole order with one value replaced. With `inAddress` the field inside the
  // address is changed and `key` is not used, which is why those calls pass an empty key.
  const auto without = [&](const char* key, Json value, const char* inAddress = nullptr) {
    Json info = whole;
    if (inAddress != nullptr) {
      info["shipping_address"][inAddress] = std::move(value);
    } else {
      info[key] = std::move(value);
    }
    return info;
  };
  struct Refused {
    Json info;
    const char* message;
  };
  // One value is wrong in each case, so the message shows which check caught it. With no address
  // at all it is the street that is reported.
  for (const Refused& c : {Refused{without("name", " "), "REQ_INFO_NAME_INVALID"},
                           Refused{without("phone_number", ""), "REQ_INFO_PHONE_INVALID"},
                           Refused{without("shipping_address", nullptr), "ADDRESS_STREET_LINE1_INVALID"},
                           Refused{without("", "", "city"), "ADDRESS_CITY_INVALID"},
                           Refused{without("", "", "postal_code"), "ADDRESS_POSTCODE_INVALID"}}) {
    const Json answer =
        ask({{"@type", "validateOrderInfo"}, {"input_invoice", input}, {"order_info", c.info}, {"allow_save", false}}).first;
    EXPECT_EQ(answer.value("message", ""), c.message) << c.info.dump();
  }
  // allow_save is on here, unlike in the refused tries, and the form at the end of the test must
  // bring this order back.
  const Json validated =
      ask({{"@type", "validateOrderInfo"}, {"input_invoice", input}, {"order_info", whole}, {"allow_save", true}}).first;
  ASSERT_EQ(validated.value("@type", ""), "validatedOrderInfo") << validated.dump();
  ASSERT_EQ(validated["shipping_options"].size(), 2u);
  const std::string order = validated.value("order_info_id", "");
  const std::string post = validated["shipping_options"][1].value("id", "");

  const auto pay = [&](const std::string& orderId, const std::string& card) {
    return ask({{"@type", "sendPaymentForm"},
                {"input_invoice", input},
                {"payment_form_id", form["id"]},
                {"order_info_id", orderId},
                {"shipping_option_id", post},
                {"credentials", {{"@type", "inputCredentialsSaved"}, {"saved_credentials_id", card}}},
                {"tip_amount", 0}});
  };
  // The order, the shipping and the card are right, so the temporary password is the only thing
  // lacking.
  EXPECT_EQ(pay(order, "card_visa").first.value("message", ""), "Temporary password required to use saved credentials");
  const Json wrong = ask({{"@type", "createTemporaryPassword"}, {"password", "guess"}, {"valid_for", 1800}}).first;
  EXPECT_EQ(wrong.value("message", ""), "PASSWORD_HASH_INVALID");
  const Json made =
      ask({{"@type", "createTemporaryPassword"}, {"password", World::kPaymentPassword}, {"valid_for", 1800}}).first;
  EXPECT_TRUE(made.value("has_password", false)) << made.dump();
  // From here on a temporary password is in force, so these two refusals come from the order and
  // the card themselves.
  EXPECT_EQ(pay("order_999", "card_visa").first.value("message", ""), "ORDER_INFO_INVALID");
  EXPECT_EQ(pay(order, "card_other").first.value("message", ""), "PAYMENT_CREDENTIALS_INVALID");

  const auto [paid, arrived] = pay(order, "card_visa");
  ASSERT_EQ(paid.value("@type", ""), "paymentResult") << paid.dump();
  EXPECT_TRUE(paid.value("success", false));
  const std::size_t answered = indexOf(arrived, "paymentResult");
  ASSERT_LT(indexOf(arrived, "updateNewMessage"), answered);
  const Json receipt = arrived[indexOf(arrived, "updateNewMessage")]["message"];
  EXPECT_EQ(receipt["content"]["@type"], "messagePaymentSuccessful");
  // The items and the chosen shipping.
  EXPECT_EQ(receipt["content"]["total_amount"], 1000 + 250 + 500 + 200);
  ASSERT_LT(indexOf(arrived, "updateMessageContent"), answered);
  EXPECT_EQ(si::int64Of(arrived[indexOf(arrived, "updateMessageContent")]["new_content"]["receipt_message_id"]),
            si::int64Of(receipt["id"]));
  // The same order and card again: a paid invoice is refused although the password and the order
  // are still good.
  EXPECT_EQ(pay(order, "card_visa").first.value("message", ""), "INVOICE_ALREADY_PAID");
  // The order information allowed to be kept comes with the next form.
  const Json again = ask({{"@type", "getPaymentForm"}, {"input_invoice", input}, {"theme", nullptr}}).first;
  // The name given in the accepted order, not one of the refused tries, which left it blank in one
  // case.
  EXPECT_EQ(again["type"]["saved_order_info"].value("name", ""), "Dilnoza");
}

// What changes on the server's side under a card payment refuses it in the server's words, and
// what was withdrawn is no longer offered; the payment that goes through has a receipt of its
// order, shipping and card. An invoice of the provider's own page lists no saved card.
TEST_F(WorldTest, ACardPaymentIsRefusedForWhatChangedOnTheServerAndItsReceiptNamesWhatWasPaid) {
  // One order is taken through a row of changes on the server's side. After each the payment must
  // be refused for that reason, and the thing is then put right before the next change, so that
  // each refusal has one cause.
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  client.send({{"@type", "getMe"}});
  world.advance(20);
  client.drain();
  const World::Shop shop = world.shop();
  const Json invoice = world.offerCardInvoice();
  const Json paged = world.offerCardInvoice(true);
  ASSERT_FALSE(invoice.is_null());
  ASSERT_FALSE(paged.is_null());
  world.advance(20);
  client.drain();
  const auto ask = [&](Json request) {
    const std::string extra = client.send(std::move(request));
    world.advance(20);
    const auto arrived = client.drain();
    const Json* answer = answerTo(arrived, extra);
    return std::pair{answer != nullptr ? *answer : Json(), arrived};
  };
  const auto inputOf = [&](const Json& message) {
    return Json{{"@type", "inputInvoiceMessage"}, {"chat_id", shop.shopBotId}, {"message_id", message["id"]}};
  };
  const auto formOf = [&](const Json& message) {
    return ask({{"@type", "getPaymentForm"}, {"input_invoice", inputOf(message)}, {"theme", nullptr}}).first;
  };

  const Json pageForm = formOf(paged);
  EXPECT_TRUE(pageForm["type"]["saved_credentials"].empty());
  EXPECT_EQ(pageForm["type"]["payment_provider"].value("@type", ""), "paymentProviderOther");
  // The page's address ends with the id of its own form, so it belongs to this one payment.
  EXPECT_EQ(pageForm["type"]["payment_provider"].value("url", ""),
            std::string(World::kProviderPage) + pageForm.value("id", ""));

  const Json input = inputOf(invoice);
  // The order the fixture keeps for this invoice, used here as a complete one.
  const Json info = fixtures::BotFixture::shopCardInvoice().savedOrderInfo;
  const auto validate = [&] {
    return ask({{"@type", "validateOrderInfo"}, {"input_invoice", input}, {"order_info", info}, {"allow_save", true}})
        .first;
  };
  // Not constant, and neither is `order`: both are replaced as the test goes on. pay() holds them
  // by reference and so sends the ones valid at the time of the call.
  Json form = formOf(invoice);
  std::string order = validate().value("order_info_id", "");
  ASSERT_FALSE(order.empty());
  ask({{"@type", "createTemporaryPassword"}, {"password", World::kPaymentPassword}, {"valid_for", 1800}});
  const auto pay = [&](const std::string& shipping, const std::string& card) {
    return ask({{"@type", "sendPaymentForm"},
                {"input_invoice", input},
                {"payment_form_id", form["id"]},
                {"order_info_id", order},
                {"shipping_option_id", shipping},
                {"credentials", {{"@type", "inputCredentialsSaved"}, {"saved_credentials_id", card}}},
                {"tip_amount", 0}});
  };

  world.expireCardOrders();
  EXPECT_EQ(pay("post", "card_visa").first.value("message", ""), "ORDER_INFO_INVALID");
  // An expired order cannot be used again; a new validation gives a new id to go on with.
  order = validate().value("order_info_id", "");

  // The post withdrawn from the order validated so far; a new validation offers it again.
  world.withdrawShippingOption("post");
  EXPECT_EQ(pay("post", "card_visa").first.value("message", ""), "SHIPPING_NOT_AVAILABLE");
  const Json offered = validate();
  order = offered.value("order_info_id", "");
  // The withdrawal held for the order validated before it. The new order has both ways of shipping
  // again.
  EXPECT_EQ(offered["shipping_options"].size(), 2u);

  world.declineSavedCard("card_visa");
  // The shipping is the courier from here on and the order is the new one, so the declined card is
  // the only reason left.
  EXPECT_EQ(pay("courier", "card_visa").first.value("message", ""), "PAYMENT_CREDENTIALS_INVALID");
  form = formOf(invoice);
  EXPECT_EQ(form["type"]["saved_credentials"].size(), 2u);

  world.expireTemporaryPassword();
  // The other card, which was not declined: the refusal is for the expired password alone.
  EXPECT_EQ(pay("courier", "card_humo").first.value("message", ""),
            "Temporary password required to use saved credentials");
  // The default is true, so an answer without the field fails the check as well.
  EXPECT_FALSE(ask({{"@type", "getTemporaryPasswordState"}}).first.value("has_password", true));
  ask({{"@type", "createTemporaryPassword"}, {"password", World::kPaymentPassword}, {"valid_for", 1800}});

  const auto [paid, arrived] = pay("courier", "card_humo");
  ASSERT_EQ(paid.value("@type", ""), "paymentResult") << paid.dump();
  const Json message = arrived[indexOf(arrived, "updateNewMessage")]["message"];
  // The goods are the same 1000 + 250 as in the test before and the courier adds 1500, 2750 in
  // all. TDLib gives amounts in the currency's smallest unit, so that is 27.50 dollars.
  EXPECT_EQ(message["content"]["total_amount"], 1000 + 250 + 1500);
  // The receipt is asked for by the payment's message, not by the invoice's.
  const Json receipt =
      ask({{"@type", "getPaymentReceipt"}, {"chat_id", shop.shopBotId}, {"message_id", message["id"]}}).first;
  ASSERT_EQ(receipt["type"].value("@type", ""), "paymentReceiptTypeRegular") << receipt.dump();
  EXPECT_EQ(receipt["type"]["shipping_option"].value("id", ""), "courier");
  EXPECT_EQ(receipt["type"].value("credentials_title", ""), "Humo *8600");
  EXPECT_EQ(receipt["type"]["order_info"].value("name", ""), info.value("name", ""));
  EXPECT_EQ(receipt["type"]["invoice"].value("currency", ""), "USD");
  EXPECT_EQ(receipt["product_info"].value("title", ""), invoice["content"]["product_info"].value("title", ""));
}

// Two worlds one after the other. The first has its own catalogue and sells a gift from it; the
// second is installed over a rule for the same request and must leave the answer to that rule.
TEST_F(WorldTest, AGiftIsSentForItsStarsAndAFixtureBeforeTheWorldKeepsItsOwnCatalogue) {
  const std::int64_t friendId = personChat();
  ASSERT_NE(friendId, 0);
  {
    World world(home, {.clock = WorldClock::Manual});
    world.install(si::TdStandIn::instance());
    RawClient client;
    const World::Shop shop = world.shop();
    const std::string listed = client.send({{"@type", "getAvailableGifts"}});
    world.advance(20);
    const auto catalogue = client.drain();
    ASSERT_NE(answerTo(catalogue, listed), nullptr);
    EXPECT_EQ((*answerTo(catalogue, listed))["gifts"].size(), shop.gifts.size());
    const auto [giftId, price] = shop.gifts.front();
    // Exactly the price, so the first gift can be paid and the second cannot.
    world.setStarCount(price);
    const auto send = [&] {
      // The gift's id goes as a string, the way TDLib's JSON writes 64-bit numbers.
      const std::string extra = client.send({{"@type", "sendGift"}, {"gift_id", std::to_string(giftId)},
                                             {"owner_id", si::messageSenderUser(friendId)}, {"text", si::formattedText("")},
                                             {"is_private", false}, {"pay_for_upgrade", false}});
      world.advance(20);
      const auto arrived = client.drain();
      return std::pair{answerTo(arrived, extra) != nullptr ? *answerTo(arrived, extra) : Json(), arrived};
    };
    const auto [sent, arrived] = send();
    EXPECT_EQ(sent.value("@type", ""), "ok");
    EXPECT_EQ(world.starCount(), 0);
    ASSERT_LT(indexOf(arrived, "updateOwnedStarCount"), arrived.size());
    ASSERT_LT(indexOf(arrived, "updateNewMessage"), arrived.size());
    const Json gift = arrived[indexOf(arrived, "updateNewMessage")]["message"];
    // The gift appears as a message in the chat with the person who gets it.
    EXPECT_EQ(si::int64Of(gift["chat_id"]), friendId);
    EXPECT_EQ(gift["content"]["@type"], "messageGift");
    EXPECT_EQ(si::int64Of(world.history(friendId).front()["id"]), si::int64Of(gift["id"]));

    // Nothing left for a second one.
    const auto [refused, after] = send();
    EXPECT_EQ(refused.value("message", ""), "BALANCE_TOO_LOW");
    EXPECT_EQ(indexOf(after, "updateNewMessage"), after.size());
    // The newest message is still the first gift, so the refused one left nothing in the chat.
    EXPECT_EQ(si::int64Of(world.history(friendId).front()["id"]), si::int64Of(gift["id"]));
  }
  si::TdStandIn::instance().reset();
  // The rule has to be there before install(): the world keeps the handlers it finds and asks them
  // first. A rule with an empty list is easy to tell from the world's own catalogue.
  si::TdStandIn::instance().on("getAvailableGifts").answer({{"@type", "availableGifts"}, {"gifts", Json::array()}});
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::string listed = client.send({{"@type", "getAvailableGifts"}});
  world.advance(20);
  const auto catalogue = client.drain();
  ASSERT_NE(answerTo(catalogue, listed), nullptr);
  EXPECT_TRUE((*answerTo(catalogue, listed))["gifts"].empty()) << "the shop answered over the test's own rule";
}

}  // namespace
}  // namespace norvel::world
