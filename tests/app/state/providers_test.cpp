#include "app/core/async/state_error.h"
#include "app/state/providers.h"
#include "minimal_account.h"
#include "support/fake_td_object.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <set>

namespace norvel {
namespace {

void spin() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

using Obj = test::FakeTdObject;

td_api::TdObjectPtr state(const char* type) { return std::make_shared<Obj>(type); }

std::vector<std::string>* events = nullptr;

struct FakeChat {
  std::string kind;  // private, bot, group, channel, secret
  int unread = 0;
  bool marked = false;
};

// The minimal account with chats, lists and files the test fills in, and a counter per revision.
class FakeAccount final : public test::MinimalAccount {
 public:
  explicit FakeAccount(int slot) : MinimalAccountOf(slot) {}
  Counter& chatListRevision() override { return chatList_; }
  Counter& foldersRevision() override { return folders_; }
  Counter& storiesRevision() override { return stories_; }
  Counter& chatRevision(std::int64_t id) override { return chatRevisions_[id]; }
  td_api::TdObjectPtr chat(std::int64_t id) const override {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
  }
  std::int64_t chatId(const td_api::TdObject& chat) const override { return static_cast<const Obj&>(chat).id(); }
  std::vector<td_api::TdObjectPtr> chatList(const QString& key) const override {
    std::vector<td_api::TdObjectPtr> out;
    auto it = lists.find(key);
    if (it == lists.end()) it = lists.find("main");
    for (std::int64_t id : it->second) out.push_back(chat(id));
    return out;
  }
  td_api::TdObjectPtr privateUser(const td_api::TdObject& chat) const override {
    const std::string& kind = chats.at(chatId(chat)).kind;
    if (kind == "private" || kind == "secret") return std::make_shared<Obj>("user");
    if (kind == "bot") return std::make_shared<Obj>("bot");
    return nullptr;
  }
  bool isBot(const td_api::TdObject& user) const override { return user.getConstructor() == "bot"; }
  bool isGroup(const td_api::TdObject& chat) const override { return chats.at(chatId(chat)).kind == "group"; }
  bool isChannel(const td_api::TdObject& chat) const override { return chats.at(chatId(chat)).kind == "channel"; }
  int unreadFor(const td_api::TdObject& chat) const override { return chats.at(chatId(chat)).unread; }
  bool isMarkedAsUnread(const td_api::TdObject& chat) const override { return chats.at(chatId(chat)).marked; }
  td_api::TdObjectPtr file(std::int32_t id) const override {
    auto it = files.find(id);
    return it == files.end() ? nullptr : it->second;
  }
  bool isDownloaded(const td_api::TdObject& file) const override { return file.getConstructor() == "fileDone"; }
  void startDownload(std::int32_t id) override { downloads.push_back(id); }
  Subscription fileUpdates(std::int32_t, std::function<void(const td_api::TdObjectPtr&)> onFile) override {
    fileListener = std::move(onFile);
    return Subscription([this] { fileListener = nullptr; });
  }
  QCoro::Task<void> dispose() override {
    if (events) events->push_back("dispose " + std::to_string(slot()));
    co_return;
  }

  void addChat(std::int64_t id, FakeChat c) {
    chats[id] = c;
    objects_[id] = std::make_shared<Obj>("chat", td_api::Json::object(), id);
  }

  std::map<QString, std::vector<std::int64_t>> lists{{"main", {}}};
  std::map<std::int64_t, FakeChat> chats;
  std::map<std::int32_t, td_api::TdObjectPtr> files;
  std::vector<std::int32_t> downloads;
  std::function<void(const td_api::TdObjectPtr&)> fileListener;

 private:
  Counter chatList_, folders_, stories_;
  std::map<std::int64_t, Counter> chatRevisions_;
  std::map<std::int64_t, td_api::TdObjectPtr> objects_;
};

class RecordingSlots final : public AccountSlotsNotifier {
 public:
  QCoro::Task<void> removeSlot(int slot) override {
    events->push_back("remove slot " + std::to_string(slot));
    co_await AccountSlotsNotifier::removeSlot(slot);
  }
  void setAll(AccountSlots slots) { setState(std::move(slots)); }
};

class SettingsHolder final : public Notifier<ShellSettings> {
 public:
  void set(ShellSettings s) { setState(std::move(s)); }

 protected:
  ShellSettings build(Ref&) override { return {}; }
};
const NotifierProvider<SettingsHolder> testSettings("testSettings");

ShellSettings ruSettings() {
  ShellSettings s;
  s.localeCode = "ru";
  return s;
}
ShellSettings hiding(std::vector<std::int64_t> ids) {
  ShellSettings s;
  s.hiddenChatIds = std::move(ids);
  return s;
}

struct Fixture {
  std::vector<std::string> log;
  std::map<int, std::shared_ptr<FakeAccount>> accounts;
  std::optional<TelegramCredentials> stored = TelegramCredentials{12345, "0123456789abcdef0123456789abcdef"};
  bool failStart = false;
  std::unique_ptr<ProviderContainer> container;

  Fixture() {
    events = &log;
    auto store = std::make_shared<CredentialsStore>();
    store->load = [this]() -> QCoro::Task<std::optional<TelegramCredentials>> { co_return stored; };
    store->save = [](TelegramCredentials) -> QCoro::Task<void> { co_return; };
    AccountStarter starter = [this](int slot, TelegramCredentials, QString locale)
        -> QCoro::Task<std::shared_ptr<Account>> {
      log.push_back("start " + std::to_string(slot) + " " + locale.toStdString());
      if (failStart) throw std::runtime_error("database is locked");
      auto account = std::make_shared<FakeAccount>(slot);
      accounts[slot] = account;
      co_return account;
    };
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        credentialsStoreProvider.overrideWithValue(store),
        accountStarterProvider.overrideWithValue(starter),
        shellSettingsProvider.overrideWith([](Ref& ref) { return ref.watch(testSettings); }),
        accountSlotsProvider.overrideWithNotifier<RecordingSlots>([] { return std::make_unique<RecordingSlots>(); }),
    });
  }
  ~Fixture() {
    container.reset();
    events = nullptr;
  }
  RecordingSlots& slots() { return static_cast<RecordingSlots&>(container->notifier(accountSlotsProvider)); }
  // Keeps the account holder watched, as AuthGate does.
  ProviderContainer::Subscription watchAccount() {
    return container->listen(telegramProvider, [](const auto&, const auto&) {});
  }
};

TEST(AccountHolders, WithoutCredentialsThereIsNoAccountAndNoState) {
  Fixture f;
  f.stored.reset();
  auto keep = f.watchAccount();
  spin();
  const auto account = f.container->read(telegramProvider);
  ASSERT_TRUE(account.hasValue());
  EXPECT_EQ(account.value(), nullptr);
  EXPECT_EQ(f.container->read(authStateProvider), nullptr);
  EXPECT_THROW(f.container->read(accountProvider), StateError);
  EXPECT_TRUE(f.log.empty());
}

TEST(AccountHolders, SlotSwitchDisposesTheOldAccountBeforeStartingTheNext) {
  Fixture f;
  auto keep = f.watchAccount();
  spin();
  ASSERT_EQ(f.container->read(accountProvider)->slot(), 1);
  // Labels, more slots and a new language do not restart the account.
  f.slots().setAll({{1, 2}, 1, {{1, "Ann"}}});
  f.container->notifier(testSettings).set(ruSettings());
  spin();
  f.slots().switchTo(2);
  spin();
  EXPECT_EQ(f.container->read(accountProvider)->slot(), 2);
  EXPECT_EQ(f.log, (std::vector<std::string>{"start 1 uz", "dispose 1", "start 2 ru"}));
}

TEST(AccountHolders, AClosedAuthorizationStateRemovesTheLiveSlotOnly) {
  Fixture f;
  f.slots().setAll({{1, 2}, 1, {}});
  auto keep = f.watchAccount();
  spin();
  auto first = f.accounts.at(1);
  f.slots().switchTo(2);
  spin();
  first->authState().set(state("authorizationStateClosed"));  // the close after a switch
  spin();
  f.accounts.at(2)->authState().set(state("authorizationStateReady"));
  EXPECT_EQ(f.container->read(authStateProvider)->getConstructor(), "authorizationStateReady");
  f.accounts.at(2)->authState().set(state("authorizationStateClosed"));  // log-out
  spin();
  EXPECT_EQ(f.log, (std::vector<std::string>{"start 1 uz", "dispose 1", "start 2 uz", "remove slot 2", "dispose 2",
                                             "start 1 uz"}));
}

TEST(AccountHolders, AFailedStartIsTheHoldersError) {
  Fixture f;
  f.failStart = true;
  auto keep = f.watchAccount();
  spin();
  const auto account = f.container->read(telegramProvider);
  ASSERT_TRUE(account.hasError());
  EXPECT_EQ(account.errorText(), "database is locked");
}

TEST(ChatLists, FilterByKeyTabAndHiddenChatsKeepingOrder) {
  Fixture f;
  auto keep = f.watchAccount();
  spin();
  auto& a = *f.accounts.at(1);
  a.addChat(1, {"private"});
  a.addChat(2, {"bot"});
  a.addChat(3, {"group", 2});
  a.addChat(4, {"channel", 0, true});
  a.addChat(5, {"secret"});
  a.addChat(6, {"group"});
  a.lists["main"] = {5, 4, 3, 2, 1};
  a.lists["archive"] = {6};
  a.lists["folder:3"] = {3, 1};
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* key;
    Ids hidden;
    Ids expected;
  };
  const Case cases[] = {
      {"main", {}, {5, 4, 3, 2, 1}},
      {"main", {5}, {4, 3, 2, 1}},
      {"hidden", {}, {}},
      {"hidden", {6, 5}, {5, 6}},
      {"archive", {}, {6}},
      {"folder:3", {}, {3, 1}},
      {"type:private", {}, {5, 1}},
      {"type:private", {1}, {5}},
      {"type:group", {}, {3}},
      {"type:channel", {}, {4}},
      {"type:bot", {}, {2}},
      {"type:unread", {}, {4, 3}},
      {"type:other", {}, {5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    f.container->notifier(testSettings).set(hiding(c.hidden));
    Ids ids;
    for (const auto& chat : f.container->read(chatListProvider(QString::fromLatin1(c.key)))) ids.push_back(a.chatId(*chat));
    EXPECT_EQ(ids, c.expected) << c.key;
  }
}

TEST(ChatLists, RecomputeOnTheChatListRevision) {
  Fixture f;
  auto keep = f.watchAccount();
  spin();
  auto& a = *f.accounts.at(1);
  a.addChat(1, {"private"});
  int changes = 0;
  auto sub = f.container->listen(chatListProvider("main"), [&](const auto&, const auto&) { ++changes; });
  a.lists["main"] = {1};
  a.chatListRevision().bump();
  a.chatListRevision().bump();
  spin();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.container->read(chatListProvider("main")).size(), 1u);
}

TEST(Files, ACompleteFileStartsNoDownloadAnUnknownOneDoesAndRelaysUpdates) {
  Fixture f;
  auto keep = f.watchAccount();
  spin();
  auto& a = *f.accounts.at(1);
  a.files[7] = std::make_shared<Obj>("fileDone");
  {
    auto sub = f.container->listen(fileProvider(7), [](const auto&, const auto&) {});
    EXPECT_EQ(f.container->read(fileProvider(7)).value()->getConstructor(), "fileDone");
    EXPECT_TRUE(a.downloads.empty());
  }
  spin();
  auto sub = f.container->listen(fileProvider(8), [](const auto&, const auto&) {});
  EXPECT_EQ(f.container->read(fileProvider(8)).value(), nullptr);
  EXPECT_EQ(a.downloads, (std::vector<std::int32_t>{8}));
  a.fileListener(std::make_shared<Obj>("filePart"));
  EXPECT_EQ(f.container->read(fileProvider(8)).value()->getConstructor(), "filePart");
  sub.cancel();
  spin();
  EXPECT_FALSE(a.fileListener);  // released: the update subscription ended
  EXPECT_FALSE(f.container->exists(fileProvider(8)));
}

TEST(OpenChat, CloseAtTheEndOfTheTurnClearsOnlyItsOwnChat) {
  ProviderContainer c;
  auto& open = c.notifier(openChatProvider);
  open.set(5);
  open.close(5);
  open.set(7);  // another chat screen opened meanwhile
  spin();
  EXPECT_EQ(c.read(openChatProvider), std::optional<std::int64_t>(7));
  open.close(7);
  EXPECT_EQ(c.read(openChatProvider), std::optional<std::int64_t>(7));
  spin();
  EXPECT_EQ(c.read(openChatProvider), std::nullopt);
}

}  // namespace
}  // namespace norvel
