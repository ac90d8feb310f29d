#include "account_test_support.h"

#include "app/state/telegram/telegram_session_account.h"

namespace norvel {
namespace {

using namespace testing;

// The holders' view of a started account: the adapter over the account the fixture started.
class SessionAccountTest : public AccountTest {
 protected:
  TelegramSessionAccount& adapt() {
    startAccount();
    adapter = std::make_unique<TelegramSessionAccount>(std::move(account));
    return *adapter;
  }
  void TearDown() override {
    // The adapter has taken over the account, so it goes before the base fixture tears down its
    // own part.
    adapter.reset();
    AccountTest::TearDown();
  }
  void applyToAdapter(const Json& update) {
    adapter->telegram()._onUpdate(td_api::ConvertExtensions::toTdObject(update));
  }
  std::vector<si::RecordedRequest> adapterSent(const std::string& type) const {
    return standIn().requests(adapter->telegram().client().clientId(), type);
  }

  std::unique_ptr<TelegramSessionAccount> adapter;
};

TEST_F(SessionAccountTest, MirrorsTheAuthorizationAndConnectionStates) {
  auto& a = adapt();
  ASSERT_TRUE(a.authState().value());
  EXPECT_EQ(a.authState().value()->getConstructor(), "authorizationStateWaitPhoneNumber");
  std::vector<std::string> seen;
  // Listening starts after the first state was set, and `seen` later holds one entry: the current
  // value is not replayed, and a connection update does not reach this listener.
  auto listening = a.authState().listen([&](const td_api::TdObjectPtr& s) { seen.emplace_back(s->getConstructor()); });
  applyToAdapter(si::updateAuthorizationState("authorizationStateWaitOtherDeviceConfirmation"));
  applyToAdapter(si::updateConnectionState("connectionStateUpdating"));
  EXPECT_EQ(seen, std::vector<std::string>{"authorizationStateWaitOtherDeviceConfirmation"});
  ASSERT_TRUE(a.connectionState().value());
  EXPECT_EQ(a.connectionState().value()->getConstructor(), "connectionStateUpdating");
  EXPECT_EQ(a.slot(), 1);
  // The account behind the holders' account shares the adapter's ownership.
  std::shared_ptr<Account> shared = std::move(adapter);
  const std::shared_ptr<TelegramAccount> inner = telegramOf(shared);
  EXPECT_EQ(inner.get(), &a.telegram());
  // From here `inner` is the only named owner, so reading the slot through it shows that it keeps
  // the account alive.
  shared.reset();
  EXPECT_EQ(inner->slot(), 1);
  EXPECT_FALSE(telegramOf(nullptr));
}

TEST_F(SessionAccountTest, ListsChatsByKeyAndTellsTheirKinds) {
  auto& a = adapt();
  applyToAdapter(si::updateNewChat(chatWith(1, si::chatTypePrivate(7), 5)));
  applyToAdapter(si::updateNewChat(chatWith(-100, si::chatTypeSupergroup(3, true), 9)));
  applyToAdapter(si::updateUser(si::user({.id = 7, .firstName = "Bot", .isBot = true})));
  applyToAdapter(si::updateUser(si::user({.id = 8, .firstName = "Ann"})));
  // Work the updates put off to the end of the turn has to run before the lists are read.
  EndOfTurnQueue::current().drain();
  const auto main = a.chatList(QStringLiteral("main"));
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(a.chatId(*main[0]), -100);  // the greater order first
  EXPECT_TRUE(a.isChannel(*main[0]));
  EXPECT_FALSE(a.isChannel(*main[1]));
  EXPECT_TRUE(a.privateUser(*main[1]));
  EXPECT_TRUE(a.chatList(QStringLiteral("folder:x")).empty());  // names no list
  EXPECT_TRUE(a.chatList(QStringLiteral("archive")).empty());
  EXPECT_TRUE(a.isBot(*a.user(7)));
  EXPECT_FALSE(a.isBot(*a.user(8)));
}

TEST_F(SessionAccountTest, CacheLimitsAndOwnDeletionsGoToTdlibAndTheArchive) {
  standIn()
      .on("optimizeStorage")
      .answer(Json{{"@type", "storageStatistics"}, {"size", 0}, {"count", 0}, {"by_chat", Json::array()}});
  standIn().on("deleteMessages").answer(si::ok());
  std::vector<std::string> order;
  // The account's archive as the session drives it: the switches and the own deletions.
  struct RecordingArchive final : AccountMessageArchive {
    // The account will own the archive, so what it records goes out through references to the
    // test's locals.
    RecordingArchive(std::pair<bool, bool>& flags, std::vector<std::string>& order,
                     std::function<std::size_t()> sentSoFar)
        : flags(flags), order(order), sentSoFar(std::move(sentSoFar)) {}
    void setKept(bool d, bool e) override { flags = {d, e}; }
    void markOwnDelete(std::int64_t chat, const std::vector<std::int64_t>& ids) override {
      // The count of requests is taken at the moment of marking: "mark 5:2 sent 0" means chat 5,
      // two ids, and no deleteMessages sent yet.
      order.push_back("mark " + std::to_string(chat) + ":" + std::to_string(ids.size()) + " sent " +
                      std::to_string(sentSoFar()));
    }
    std::pair<bool, bool>& flags;
    std::vector<std::string>& order;
    std::function<std::size_t()> sentSoFar;
  };
  // Starts as a pair that differs from the expected one, so an archive that is never told fails
  // the test.
  std::pair<bool, bool> flags{true, true};
  // Set before adapt(), so that the account started there already finds this factory.
  environment.archiveFactory = [&](const QString&) {
    return std::make_unique<RecordingArchive>(flags, order, [this] { return adapterSent("deleteMessages").size(); });
  };
  auto& a = adapt();
  a.setArchiveFlags(false, true);
  EXPECT_EQ(flags, std::make_pair(false, true));
  test::awaitTask(a.deleteMessages(5, {10, 11}, true));
  EXPECT_EQ(order, std::vector<std::string>{"mark 5:2 sent 0"});  // marked before it was sent
  const Json deleted = adapterSent("deleteMessages").at(0).request;
  EXPECT_EQ(deleted["chat_id"], 5);
  EXPECT_EQ(deleted["message_ids"], Json::array({10, 11}));
  EXPECT_EQ(deleted["revoke"], true);

  struct Case {
    int days, gb;
    std::int64_t ttl, size;
  };
  // 7 days become 604800 seconds and 2 GB become 2147483648 bytes, which no longer fits a signed
  // 32-bit integer. Zero is not sent as 0 but as a very large limit.
  const Case cases[] = {{7, 2, 7 * 86400, std::int64_t(2) << 30}, {0, 0, 2147483647, 2199023254528}};
  for (const Case& c : cases) {
    test::awaitTask(a.applyCacheLimits(c.days, c.gb));
    // Requests pile up over the loop, so the newest one belongs to this case.
    const Json request = adapterSent("optimizeStorage").back().request;
    EXPECT_EQ(request["ttl"], c.ttl);
    EXPECT_EQ(request["size"], c.size);
    EXPECT_EQ(request["count"], 2147483647);
    EXPECT_EQ(request["immunity_delay"], 3600);
    EXPECT_EQ(request["file_types"], Json::array());
    EXPECT_EQ(request["chat_ids"], Json::array());
  }
}

}  // namespace
}  // namespace norvel
