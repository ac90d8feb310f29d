// The world read straight off the stand-in library as TDLib's JSON interface hands it out: a
// client sends requests as the program does and takes what arrives, on the world's manual
// clock.

#include "world/world.h"

#include "fixtures/home_account.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace norvel::world {
namespace {

namespace si = stand_in;

// TDLib's JSON interface of the stand-in library, used the way a program uses it.
class RawClient {
 public:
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
    const std::string extra = "q" + std::to_string(++sent_);
    request["@extra"] = extra;
    send_(id, request.dump().c_str());
    return extra;
  }

  // Everything that has arrived for this client so far.
  std::vector<Json> drain() {
    std::vector<Json> arrived;
    while (const char* text = receive_(0.0)) {
      Json object = Json::parse(text);
      if (object.value("@client_id", 0) == id) arrived.push_back(std::move(object));
    }
    return arrived;
  }

  int id = 0;

 private:
  int (*create_)() = nullptr;
  void (*send_)(int, const char*) = nullptr;
  const char* (*receive_)(double) = nullptr;
  int sent_ = 0;
};

const Json* answerTo(const std::vector<Json>& arrived, const std::string& extra) {
  for (const auto& o : arrived) {
    if (o.value("@extra", Json()) == extra) return &o;
  }
  return nullptr;
}

std::vector<std::string> typesOf(const std::vector<Json>& arrived) {
  std::vector<std::string> types;
  for (const auto& o : arrived) types.push_back(o.value("@type", ""));
  return types;
}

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
      if (c == nullptr || (*c)["type"].value("@type", "") != "chatTypePrivate") continue;
      if (id == home.myId() || id == fixtures::HomeAccount::serviceChatId || id == home.deletedAccountChatId()) continue;
      bool pinned = false;
      for (const auto& p : (*c)["positions"]) pinned = pinned || p.value("is_pinned", false);
      if (!pinned) return id;
    }
    return 0;
  }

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

TEST_F(WorldTest, ASentMessageIsPendingThenSentWithANewIdAndItsChatOnTop) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  ASSERT_NE(chatId, 0);
  ASSERT_NE(world.chatList("main").front(), chatId) << "the chat must not be on top already";
  const std::int64_t before = si::int64Of(world.history(chatId).front()["id"]);

  const std::string extra = client.send(
      {{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("Salom, oyijon!")}});
  world.advance(20);
  auto arrived = client.drain();
  const Json* answer = answerTo(arrived, extra);
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(answer->value("@type", ""), "message");
  const std::int64_t temporary = si::int64Of((*answer)["id"]);
  EXPECT_EQ((*answer)["sending_state"]["@type"], "messageSendingStatePending");
  EXPECT_NE(temporary % (1 << 20), 0) << "a temporary id is no server id";
  EXPECT_GT(temporary, before);
  // TDLib's order: the new message, the chat's last message with its new position, then the answer.
  const auto types = typesOf(arrived);
  const auto at = [&types](const std::string& t) { return std::find(types.begin(), types.end(), t) - types.begin(); };
  EXPECT_LT(at("updateNewMessage"), at("updateChatLastMessage"));
  EXPECT_LT(at("updateChatLastMessage"), at("message"));
  EXPECT_TRUE(arrived[static_cast<std::size_t>(at("updateNewMessage"))]["message"]["is_outgoing"].get<bool>());

  world.advance(1000);
  arrived = client.drain();
  const auto succeeded =
      std::find_if(arrived.begin(), arrived.end(), [](const Json& o) { return o["@type"] == "updateMessageSendSucceeded"; });
  ASSERT_NE(succeeded, arrived.end());
  EXPECT_EQ(si::int64Of((*succeeded)["old_message_id"]), temporary);
  const std::int64_t sent = si::int64Of((*succeeded)["message"]["id"]);
  EXPECT_EQ(sent % (1 << 20), 0) << "a sent message has a server id";
  EXPECT_GT(sent, before);
  EXPECT_TRUE((*succeeded)["message"]["sending_state"].is_null());
  const auto last = std::find_if(succeeded, arrived.end(), [](const Json& o) { return o["@type"] == "updateChatLastMessage"; });
  ASSERT_NE(last, arrived.end()) << "the chat's last message moves to the sent id";
  EXPECT_EQ(si::int64Of((*last)["last_message"]["id"]), sent);

  // The chat is first of the unpinned chats of the main list.
  std::vector<std::int64_t> order = world.chatList("main");
  std::erase_if(order, [&](std::int64_t id) {
    const Json chat = world.chat(id).value_or(Json::object());
    for (const auto& p : chat.value("positions", Json::array())) {
      if (p["list"]["@type"] == "chatListMain" && p.value("is_pinned", false)) return true;
    }
    return false;
  });
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), chatId);
  EXPECT_EQ(world.received("sendMessage").size(), 1u);
}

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
  world.forbidWriting(chatId);
  const std::string pending =
      client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("hi")}});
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
  EXPECT_EQ(si::int64Of((*failed)["old_message_id"]), si::int64Of((*answerTo(arrived, pending))["id"]));
}

TEST_F(WorldTest, EditsAnswerAsTdlibDoes) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
  client.send({{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("first")}});
  world.advance(1000);
  client.drain();
  const std::int64_t mine = si::int64Of(world.history(chatId).front()["id"]);
  struct Case {
    std::int64_t messageId;
    std::string text;
    std::string answerType;
    std::string error;
  };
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
      continue;
    }
    const auto types = typesOf(arrived);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.end()),
              (std::vector<std::string>{"updateMessageContent", "updateMessageEdited", "message"}));
    EXPECT_EQ((*answer)["content"]["text"]["text"], "second");
    EXPECT_GT((*answer)["edit_date"].get<int>(), 0);
  }
}

TEST_F(WorldTest, AHistoryPageAfterASendHasTheNewMessageAtItsNewestEnd) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::int64_t chatId = personChat();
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
    if (answer == nullptr || (*answer)["@type"] != "messages") return texts;
    for (const auto& m : (*answer)["messages"]) {
      texts.push_back(si::int64Of(m["id"]) == older ? "older" : m["content"]["text"].value("text", "?"));
    }
    return texts;
  };
  EXPECT_EQ(page(0, 0, 2), (std::vector<std::string>{"two", "one"}));
  const std::int64_t two = si::int64Of(world.history(chatId).front()["id"]);
  const std::int64_t one = si::int64Of(world.history(chatId)[1]["id"]);
  EXPECT_EQ(two - one, 1 << 20) << "server ids follow each other";
  // From a message, that message included; a negative offset reaches newer ones.
  EXPECT_EQ(page(one, 0, 2), (std::vector<std::string>{"one", "older"}));
  EXPECT_EQ(page(one, -1, 3), (std::vector<std::string>{"two", "one", "older"}));
}

// The requests of a journey's start and a few writes, under faults; what befalls them.
std::vector<FaultRecord> runWithFaults(const fixtures::HomeAccount& home, std::uint32_t seed, std::int64_t chatId,
                                       std::vector<std::string>* answers) {
  si::TdStandIn::instance().reset();
  World world(home, {.clock = WorldClock::Manual});
  world.faults(seed, {.failPercent = 30, .latePercent = 30, .restart = false});
  world.install(si::TdStandIn::instance());
  RawClient client;
  std::vector<std::string> extras;
  for (int i = 0; i < 12; ++i) {
    extras.push_back(client.send(
        {{"@type", "sendMessage"}, {"chat_id", chatId}, {"input_message_content", text("m" + std::to_string(i))}}));
    extras.push_back(client.send({{"@type", "searchMessages"}, {"query", "Salom"}, {"limit", 5}}));
    extras.push_back(client.send({{"@type", "getOption"}, {"name", "version"}}));
  }
  std::vector<Json> arrived;
  for (int step = 0; step < 100; ++step) {
    world.advance(100);
    for (auto& o : client.drain()) arrived.push_back(std::move(o));
  }
  for (const auto& extra : extras) {
    const Json* a = answerTo(arrived, extra);
    answers->push_back(a == nullptr ? "none" : a->value("@type", "") + " " + std::to_string(a->value("code", 0)));
  }
  return world.faultLog();
}

TEST_F(WorldTest, AFaultSeedReplaysIdentically) {
  const std::int64_t chatId = personChat();
  std::vector<std::string> first, again, other;
  const auto log = runWithFaults(home, 7, chatId, &first);
  EXPECT_EQ(runWithFaults(home, 7, chatId, &again), log);
  EXPECT_EQ(again, first);
  EXPECT_NE(runWithFaults(home, 8, chatId, &other), log);
  ASSERT_FALSE(log.empty());
  bool failedSome = false;
  for (const auto& record : log) {
    EXPECT_NE(record.type, "getOption") << "a request TDLib answers locally never fails";
    failedSome = failedSome || record.fault.rfind("error", 0) == 0;
  }
  EXPECT_TRUE(failedSome);
  for (std::size_t i = 2; i < first.size(); i += 3) EXPECT_EQ(first[i], "optionValueString 0");
  // Every request is answered: a failed send is still a pending message (its failure comes after).
  for (std::size_t i = 0; i < first.size(); i += 3) EXPECT_EQ(first[i], "message 0");
}

TEST_F(WorldTest, ARestartClosesTheClientAndAbortsWhatIsOpen) {
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::string open = client.send({{"@type", "searchMessages"}, {"query", "x"}, {"limit", 5}});
  client.drain();
  world.restart();
  world.advance(100);
  const auto arrived = client.drain();
  const Json* aborted = answerTo(arrived, open);
  ASSERT_NE(aborted, nullptr);
  EXPECT_EQ((*aborted)["code"], 500);
  EXPECT_EQ((*aborted)["message"], "Request aborted");
  ASSERT_GE(arrived.size(), 2u);
  EXPECT_EQ(arrived[arrived.size() - 2]["authorization_state"]["@type"], "authorizationStateClosing");
  EXPECT_EQ(arrived.back()["authorization_state"]["@type"], "authorizationStateClosed");
  // A new client starts from the start updates and gets the account again.
  RawClient next;
  const std::string started = next.send({{"@type", "setTdlibParameters"}});
  world.advance(100);
  const auto again = next.drain();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front()["authorization_state"]["@type"], "authorizationStateWaitTdlibParameters");
  ASSERT_NE(answerTo(again, started), nullptr);
  EXPECT_EQ((*answerTo(again, started))["@type"], "ok");
}

TEST_F(WorldTest, UnansweredRequestTypesAreLoggedByTypeOnly) {
  QTemporaryDir folder;
  const QString log = folder.filePath("unanswered");
  ::setenv("NORVEL_STAND_IN_UNANSWERED", log.toLocal8Bit().constData(), 1);
  World world(home, {.clock = WorldClock::Manual});
  world.install(si::TdStandIn::instance());
  RawClient client;
  const std::string extra = client.send({{"@type", "getNothingAtAll"}, {"secret", "not in the log"}});
  world.advance(100);
  const auto arrived = client.drain();
  ::unsetenv("NORVEL_STAND_IN_UNANSWERED");
  ASSERT_NE(answerTo(arrived, extra), nullptr);
  EXPECT_EQ((*answerTo(arrived, extra))["message"], "STAND_IN_UNSCRIPTED getNothingAtAll");
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("getNothingAtAll\n"));
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

}  // namespace
}  // namespace norvel::world
