// The stand-in as later tests use it: its builders give JSON the object model decodes, and a
// scripted account answers like TDLib would.

#include "td_stand_in/td_stand_in.h"

#include "app/core/tdlib/td_client.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"
#include "td_test_support.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;
using testing::settleUntil;
using testing::track;

// Gives null when the JSON decodes to a different class than T, so the callers check the pointer
// before they read fields.
template <typename T>
std::shared_ptr<const T> decodeAs(const Json& json) {
  return std::dynamic_pointer_cast<const T>(td_api::ConvertExtensions::toTdObject(json));
}

TEST(StandInBuilders, BuildRealisticObjectsThatDecode) {
  const auto user = decodeAs<td_api::User>(si::user({.id = 7, .firstName = "Ann", .username = "ann", .isBot = true}));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->firstName, "Ann");
  ASSERT_NE(user->usernames, nullptr);
  EXPECT_EQ(user->usernames->editableUsername, "ann");

  // The id is 3 shifted left by 20 bits, 3145728, the form TDLib gives to ids of messages on the
  // server.
  const Json last = si::message({.id = 3 << 20, .chatId = 7, .senderUserId = 7, .text = "hello"});
  const auto chat = decodeAs<td_api::Chat>(
      si::chat({.id = 7, .type = si::chatTypePrivate(7), .title = "Ann", .order = 42, .lastMessage = last}));
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->title, "Ann");
  // Giving an order is what puts the chat in a list: one position comes out, carrying 42. The
  // account below leaves the order out for a chat that is not listed.
  ASSERT_EQ(chat->positions.size(), 1u);
  EXPECT_EQ(chat->positions[0]->order, 42);
  ASSERT_NE(chat->lastMessage, nullptr);
  EXPECT_EQ(chat->lastMessage->id, 3 << 20);

  // A sender chat in place of a sender user must give the other kind of sender, as with posts made
  // in a channel's name.
  const auto channelPost = decodeAs<td_api::Message>(si::message(
      {.id = 5, .chatId = -1001, .senderChatId = -1001, .isChannelPost = true, .text = "news", .replyToMessageId = 4}));
  ASSERT_NE(channelPost, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const td_api::MessageSenderChat>(channelPost->senderId), nullptr);

  const auto file = decodeAs<td_api::File>(
      si::file({.id = 11, .size = 2048, .localPath = "/tmp/a.jpg", .downloadedSize = 1024, .downloadingActive = true}));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->local->downloadedSize, 1024);
  // The unique id is made from the file id, so 11 gives "unique-11" and files with different ids
  // stay apart.
  EXPECT_EQ(file->remote->uniqueId, "unique-11");
}

class ScriptedAccountTest : public ::testing::Test {
 protected:
  // The account is installed before the client is created, because a client starts talking to the
  // library at once. The account itself is gone when this returns, while its answers serve the
  // whole test.
  void SetUp() override {
    si::TdStandIn::instance().reset();
    si::ScriptedAccount account;
    account.me = si::user({.id = 1, .firstName = "Me"});
    account.users = {si::user({.id = 2, .firstName = "Bob", .isContact = true})};
    // Two chats have an order and so appear in the main list. Chat 9 has none: it exists for the
    // account but must not be announced when the list is loaded.
    account.chats = {si::chat({.id = 2, .type = si::chatTypePrivate(2), .title = "Bob", .order = 20}),
                     si::chat({.id = -5, .type = si::chatTypeBasicGroup(5), .title = "Group", .order = 10}),
                     si::chat({.id = 9, .type = si::chatTypePrivate(9), .title = "Not listed"})};
    // Stored oldest first with ids 1 to 5 shifted by 20 bits; the pages come back in the opposite
    // order.
    for (int i = 1; i <= 5; ++i) {
      account.messages[2].push_back(si::message({.id = i << 20, .chatId = 2, .senderUserId = 2, .text = "m"}));
    }
    account.install(si::TdStandIn::instance());
    client = TdClient::create();
  }

  template <typename T>
  auto finish(QCoro::Task<T>&& task) {
    auto outcome = track(std::move(task));
    EXPECT_TRUE(settleUntil([&] { return outcome->done; }));
    return outcome;
  }

  // Asks for one page of chat 2 and shifts the ids back, so that 5 << 20 reads as 5. A failed
  // request gives an empty list, which matches none of the expected pages and so still fails the
  // test.
  std::vector<std::int64_t> historyIds(std::int64_t from, int offset, int limit) {
    auto page = finish(client->sendJson<td_api::Messages>({{"@type", "getChatHistory"},
                                                           {"chat_id", 2},
                                                           {"from_message_id", from},
                                                           {"offset", offset},
                                                           {"limit", limit},
                                                           {"only_local", false}}));
    std::vector<std::int64_t> ids;
    if (page->value) {
      for (const auto& m : (*page->value)->messages) ids.push_back(m->id >> 20);
    }
    return ids;
  }

  std::unique_ptr<TdClient> client;
};

TEST_F(ScriptedAccountTest, SignsInAndServesUsersChatsAndTheChatList) {
  std::vector<std::string> types;
  // Listens before the parameters are sent, so that what the sign-in and the chat list set off is
  // recorded from the start.
  auto sub = client->updates().listen([&](const td_api::TdObjectPtr& o) { types.emplace_back(o->getConstructor()); });
  auto accepted = finish(client->sendJson<td_api::Ok>({{"@type", "setTdlibParameters"}}));
  EXPECT_TRUE(accepted->value);
  const auto sent = si::TdStandIn::instance().requests(client->clientId(), "setTdlibParameters");
  EXPECT_EQ(sent.size(), 1u);

  auto me = finish(client->sendJson<td_api::User>({{"@type", "getMe"}}));
  ASSERT_TRUE(me->value);
  EXPECT_EQ((*me->value)->firstName, "Me");
  auto bob = finish(client->sendJson<td_api::User>({{"@type", "getUser"}, {"user_id", 2}}));
  ASSERT_TRUE(bob->value);
  EXPECT_TRUE((*bob->value)->isContact);
  // No chat has the id 404; the account answers with an error whose code happens to be the same
  // number.
  auto missing = finish(client->sendJson<td_api::Chat>({{"@type", "getChat"}, {"chat_id", 404}}));
  ASSERT_TRUE(missing->failureAs<TdException>());
  EXPECT_EQ(missing->failureAs<TdException>()->code(), 404);

  auto firstLoad =
      finish(client->sendJson<td_api::Ok>({{"@type", "loadChats"}, {"chat_list", si::chatListMain()}, {"limit", 50}}));
  // The limit of 50 is far above the two listed chats, so the first call loads them all. The
  // second then gets 404, which is how TDLib says that there is nothing more to load, not that
  // something went wrong.
  auto secondLoad =
      finish(client->sendJson<td_api::Ok>({{"@type", "loadChats"}, {"chat_list", si::chatListMain()}, {"limit", 50}}));
  EXPECT_TRUE(firstLoad->value);
  ASSERT_TRUE(secondLoad->failureAs<TdException>());
  EXPECT_EQ(secondLoad->failureAs<TdException>()->code(), 404);
  // The updates themselves reach the stream once their classes are in the object model.
  if (td_api::rt::findObjectClass("updateNewChat")) {
    EXPECT_EQ(std::count(types.begin(), types.end(), "updateNewChat"), 2);  // listed chats only
  }
  if (td_api::rt::findObjectClass("updateAuthorizationState")) {
    EXPECT_NE(std::find(types.begin(), types.end(), "updateAuthorizationState"), types.end());
  }
}

TEST_F(ScriptedAccountTest, PagesTheHistoryNewestFirstLikeTdlib) {
  // Starting from 0 means from the newest message.
  EXPECT_EQ(historyIds(0, 0, 2), (std::vector<std::int64_t>{5, 4}));
  // The message asked from is part of the page, as TDLib answers.
  EXPECT_EQ(historyIds(4 << 20, 0, 10), (std::vector<std::int64_t>{4, 3, 2, 1}));
  // A negative offset starts the page at newer messages. Two newer than 4 would be 6, but 5 is the
  // newest there is, so the page starts there and the limit of 3 gives 5, 4, 3.
  EXPECT_EQ(historyIds(4 << 20, -2, 3), (std::vector<std::int64_t>{5, 4, 3}));
  // Here the one newer message exists: the page starts at 4 and ends with the history after four
  // messages, well below the limit.
  EXPECT_EQ(historyIds(3 << 20, -1, 10), (std::vector<std::int64_t>{4, 3, 2, 1}));
  // Asking from the oldest message gives just that message, so a page of one repeated id marks the
  // end of the history.
  EXPECT_EQ(historyIds(1 << 20, 0, 10), (std::vector<std::int64_t>{1}));

  // TDLib may answer fewer messages than asked, with what it has at hand.
  si::ScriptedHistory shortPages;
  for (std::int64_t i = 1; i <= 5; ++i) {
    shortPages.messages[2].push_back(si::message({.id = i << 20, .chatId = 2, .senderUserId = 2, .text = "m"}));
  }
  // Caps each page at two messages whatever the limit. Installed after the account, this history
  // takes over the answers to getChatHistory.
  shortPages.pageCap = 2;
  shortPages.install(si::TdStandIn::instance());
  EXPECT_EQ(historyIds(0, 0, 50), (std::vector<std::int64_t>{5, 4}));
  // With the message asked from included, a page capped at two brings only one new message, here
  // 3. A short page therefore does not mean that the history has ended.
  EXPECT_EQ(historyIds(4 << 20, 0, 50), (std::vector<std::int64_t>{4, 3}));
}

}  // namespace
}  // namespace norvel
