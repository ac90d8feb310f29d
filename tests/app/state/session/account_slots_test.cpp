/*
 * Checks how the list of account slots is read from preferences and slot folders, changed by
 * adding, switching, labelling and removing, and kept in step with the accounts that run on it.
 * The fixture wires the real notifier to a temporary folder, a preferences file and an in-memory
 * key store, and open() rebuilds all of that over the same data, like an app restart. Starts,
 * closes and key deletions append to one shared log, so the tests compare the order of events
 * instead of timing. In the closing tests holdCloses() comes before the slot change, and
 * finishCloses() later lets the old accounts end.
 */
#include "app/state/account_slots.h"

#include "app/core/async/completion.h"
#include "app/core/async/state_error.h"
#include "app/core/secure_store.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace norvel {
namespace {

// The accounts run on the stand-in's receive thread: a fixed number of turns would race it.
void spin(int turns = 20) {
  test::StandInAccounts::settle();
  // Work done in one turn can post more work for the next, so a single turn could stop halfway
  // through a chain of coroutines.
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

// A plain function, not a capturing lambda: the coroutine outlives the statement.
QCoro::Task<void> removeAndNote(AccountSlotsNotifier& slots, int slot, bool* removed) {
  // The caller's flag stays false until the whole removal has finished. It is written through a
  // pointer, so it must outlive this task.
  auto removing = slots.removeSlot(slot);
  co_await removing;
  *removed = true;
}

const TelegramCredentials kCredentials{12345, "0123456789abcdef0123456789abcdef"};

class SlotsTest : public ::testing::Test {
 protected:
  SlotsTest() {
    // Only computes the path and creates nothing, so a test can take an existing folder as the
    // sign that a slot has data.
    files->directoryFor = [this](int slot) -> QCoro::Task<QString> {
      co_return dir.filePath("tdlib/account_" + QString::number(slot));
    };
    // RestartOnTestDcReplacesTheActiveSlot reads this file back by its literal name, so the two
    // must agree.
    files->testDcMarker = [](const QString& directory) { return QDir(directory).filePath(".test_dc"); };
    // The real folder scan, pointed at the temporary tree: it supplies the slots when no list is
    // stored.
    files->existingSlots = [this] { return slotsWithData(dir.filePath("tdlib")); };
    files->forgetDatabaseKey = [this](int slot) -> QCoro::Task<void> {
      // Logged before the key is removed, so the entry marks the moment the deletion step was
      // reached.
      log.push_back("forget key " + std::to_string(slot));
      auto removing = secure.remove("velq.tdlib.dbkey." + QString::number(slot));
      co_await removing;
    };
    open();
  }
  // The callbacks held by the container capture this fixture, so the container goes while the log,
  // the key store and the client map still exist.
  ~SlotsTest() override { container.reset(); }

  // Tests call this again after writing to `store` directly, because a state that is already built
  // does not follow such writes. The log and the client map are kept across calls.
  void open() {
    container.reset();
    // The same file is opened again on the next line, so values set through the old object have to
    // reach it first. The first call, from the constructor, has no store yet.
    if (store) store->sync();
    store = Preferences::open(dir.filePath("prefs.json"));
    auto credentials = std::make_shared<CredentialsStore>();
    credentials->load = []() -> QCoro::Task<std::optional<TelegramCredentials>> { co_return kCredentials; };
    credentials->save = [](TelegramCredentials) -> QCoro::Task<void> { co_return; };
    // Real accounts on the stand-in, in this test's folder: each opens its own directory.
    AccountEnvironment environment = accounts.environment();
    environment.supportDirectory = dir.path();
    const AccountStarter start = accountStarter(environment);
    // Wraps the real starter, which is captured by value because it is a local of open(). The log
    // entry marks when a start is asked for, not when the account is up.
    AccountStarter starter = [this, start](int slot, TelegramCredentials credentials, QString locale) {
      log.push_back("start " + std::to_string(slot));
      return noteClient(start(slot, std::move(credentials), std::move(locale)), &slotOfClient);
    };
    // Only observes: returning nullopt gives no answer, so a close that holdCloses() holds is
    // still logged as "closing" at the moment it is asked.
    test::StandInAccounts::standIn().handle("close",
                                            [this](int client, const stand_in::Json&) -> std::optional<stand_in::Json> {
                                              log.push_back("closing " + std::to_string(slotOf(client)));
                                              return std::nullopt;
                                            });
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        slotFilesProvider.overrideWithValue(files),
        credentialsStoreProvider.overrideWithValue(credentials),
        accountStarterProvider.overrideWithValue(starter),
        accountSlotsProvider.overrideWithNotifier<StoredAccountSlotsNotifier>(
            [] { return std::make_unique<StoredAccountSlotsNotifier>(); }),
    });
  }
  AccountSlotsNotifier& slots() { return container->notifier(accountSlotsProvider); }
  AccountSlots state() { return container->read(accountSlotsProvider); }
  QString dataDir(int slot) { return dir.filePath("tdlib/account_" + QString::number(slot)); }
  // The slot of a client's account.
  static QCoro::Task<std::shared_ptr<TelegramAccount>> noteClient(QCoro::Task<std::shared_ptr<TelegramAccount>> start,
                                                                  std::map<int, int>* slots) {
    // The client id exists only once the account does, so the map entry is made after the start
    // has finished. The close handlers turn client ids back into slots through it.
    std::shared_ptr<TelegramAccount> account = co_await start;
    (*slots)[account->client().clientId()] = static_cast<int>(account->slot());
    co_return account;
  }
  // The slots in these tests start at 1, so a 0 in the log means a client that noteClient() has
  // not recorded.
  int slotOf(int client) { return slotOfClient.count(client) ? slotOfClient.at(client) : 0; }
  // TDLib holds every close until answerCloses answers them, in the order they were asked.
  void holdCloses() { test::StandInAccounts::standIn().on("close").hold(); }
  // TDLib answers `close` while its databases are still open; they are shut only at
  // authorizationStateClosed, which finishCloses then reports.
  void answerCloses() {
    for (const auto& request : test::StandInAccounts::standIn().requests(0, "close")) {
      // requests() also returns closes that were dealt with earlier. The set keeps a client from
      // getting a second reply when a test calls answerCloses() and then finishCloses(), which
      // answers again.
      if (!answeredCloses.insert(request.client).second) continue;
      test::StandInAccounts::standIn().reply(request, stand_in::ok());
      test::StandInAccounts::standIn().push(request.client,
                                            stand_in::updateAuthorizationState("authorizationStateClosing"));
    }
    test::StandInAccounts::settle();
    spin();
  }
  void finishCloses() {
    answerCloses();
    for (const auto& request : test::StandInAccounts::standIn().requests(0, "close")) {
      // Makes repeated calls harmless: a second round reports only the clients whose close was
      // asked for since the first.
      if (!closedClients.insert(request.client).second) continue;
      // Logged before the update is pushed, so "closed 2" stands ahead of what the update sets
      // off, such as "forget key 2".
      log.push_back("closed " + std::to_string(slotOf(request.client)));
      test::StandInAccounts::standIn().push(request.client,
                                            stand_in::updateAuthorizationState("authorizationStateClosed"));
    }
    test::StandInAccounts::settle();
    spin();
  }
  // Keeps the account holder running, as the root view does.
  ProviderContainer::Subscription runAccounts() {
    // The callback ignores the values; what counts is the subscription, which a test must keep in
    // a local for as long as the accounts should run.
    return container->listen(telegramProvider, [](const auto&, const auto&) {});
  }

  QTemporaryDir dir;
  MemorySecureStore secure;
  std::shared_ptr<SlotFiles> files = std::make_shared<SlotFiles>();
  std::shared_ptr<Preferences> store;
  std::vector<std::string> log;
  test::StandInAccounts accounts;
  // Two sets of client ids, because a close can be answered well before its client is reported
  // closed.
  std::set<int> answeredCloses;
  std::set<int> closedClients;
  std::map<int, int> slotOfClient;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(SlotsTest, AFreshInstallHasSlotOneAndWritesNothing) {
  // The three parts are the slot ids, the active slot and the labels.
  EXPECT_EQ(state(), (AccountSlots{{1}, 1, {}}));
  EXPECT_FALSE(store->contains("tg.slots"));
  EXPECT_FALSE(store->contains("tg.active"));
  ASSERT_TRUE(slots().addAccount());
  // The first change also writes the implied slot 1; without it the stored list would hold only
  // the new slot.
  EXPECT_EQ(store->getStringList("tg.slots"), (QStringList{"1", "2"}));
  EXPECT_EQ(store->getInt("tg.active"), 2);
}

TEST_F(SlotsTest, StoredSlotsActiveAndLabelsAreRead) {
  store->setStringList("tg.slots", {"1", "2", "3"});
  // 7 is not in the list 1, 2, 3, so the state falls back to slot 1. The empty label and the one
  // for slot 9 are left out as well.
  store->setInt("tg.active", 7);
  store->setString("tg.label.1", "Ann Lee");
  store->setString("tg.label.2", "");
  store->setString("tg.label.9", "not a slot");
  open();
  EXPECT_EQ(state(), (AccountSlots{{1, 2, 3}, 1, {{1, "Ann Lee"}}}));
  store->setInt("tg.active", 3);
  open();
  EXPECT_EQ(state().active, 3);
}

// Settings that were lost (or reset after damage) lose no account: the slots whose data is on
// this device come back, in order; anything else in the data folder is not a slot.
TEST_F(SlotsTest, WithoutAStoredListTheAccountsOnThisDeviceAreTheSlots) {
  // Created out of order to show the sorting: 4, 1, 3 come back as 1, 3, 4. account_07 is skipped
  // although its ending reads as a number.
  for (const char* folder : {"tdlib/account_4", "tdlib/account_1", "tdlib/account_3", "tdlib/account_x",
                             "tdlib/account_07", "tdlib/other"}) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
  }
  // The name fits a slot, but this is a plain file and not a folder, so 9 must not appear.
  QFile plain(dir.filePath("tdlib/account_9"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  open();
  EXPECT_EQ(state(), (AccountSlots{{1, 3, 4}, 1, {}}));
  EXPECT_FALSE(store->contains("tg.slots"));
  // A stored active slot still counts without a stored list, as long as the scan finds that slot.
  store->setInt("tg.active", 3);
  open();
  EXPECT_EQ(state().active, 3);
}

TEST_F(SlotsTest, StoredSlotsThatAreNotNumbersOrNoneFailTheBuild) {
  // One bad entry fails the whole list, and a list stored empty fails too, unlike a missing one,
  // which falls back to the folders.
  for (const QStringList& stored : {QStringList{"1", "x"}, QStringList{}, QStringList{"2.5"}}) {
    store->setStringList("tg.slots", stored);
    open();
    // open() does not build the slots; the first read does, so the error surfaces here.
    EXPECT_THROW((void)state(), StateError) << stored.join(',').toStdString();
  }
}

TEST_F(SlotsTest, AddAccountTakesTheNextIdUpToFiveSlots) {
  // The next id is the largest plus one, so the gap at 2 is not filled: 1, 3 gives 4.
  store->setStringList("tg.slots", {"1", "3"});
  open();
  ASSERT_TRUE(slots().addAccount());
  EXPECT_EQ(state(), (AccountSlots{{1, 3, 4}, 4, {}}));
  ASSERT_TRUE(slots().addAccount());
  ASSERT_TRUE(slots().addAccount());
  // The limit counts slots and not ids: five slots here reach id 6. The refused sixth add leaves
  // the state as it was.
  const AccountSlots five = state();
  EXPECT_EQ(five.slots, (std::vector<int>{1, 3, 4, 5, 6}));
  EXPECT_FALSE(slots().addAccount());
  EXPECT_EQ(state(), five);
  open();
  EXPECT_EQ(state(), five);
}

TEST_F(SlotsTest, SwitchingMovesTheActiveSlotCyclically) {
  store->setStringList("tg.slots", {"1", "2", "3"});
  open();
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(slots().switchToNext());
    seen.push_back(state().active);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 1}));
  slots().switchTo(3);
  EXPECT_EQ(store->getInt("tg.active"), 3);

  // With the key gone, a write would show. Slot 9 does not exist and slot 3 is already active, so
  // neither call may bring the key back.
  store->remove("tg.active");
  slots().switchTo(9);
  slots().switchTo(3);
  EXPECT_EQ(state().active, 3);
  EXPECT_FALSE(store->contains("tg.active"));  // nothing written for no change

  // With a single slot there is nowhere to go, and switchToNext() reports that with false.
  store->setStringList("tg.slots", {"4"});
  open();
  EXPECT_FALSE(slots().switchToNext());
}

TEST_F(SlotsTest, ALabelIsWrittenOnceAndAnEmptyOneIsDroppedOnTheNextRead) {
  slots().setLabel(1, "Ann");
  EXPECT_EQ(store->getString("tg.label.1"), QString("Ann"));
  // Removing the stored value exposes a second write: setting the same label again must leave the
  // key missing.
  store->remove("tg.label.1");
  slots().setLabel(1, "Ann");
  EXPECT_FALSE(store->contains("tg.label.1"));
  slots().setLabel(1, "");
  EXPECT_EQ(state().labels.at(1), "");
  open();
  EXPECT_TRUE(state().labels.empty());
}

TEST_F(SlotsTest, RemovingASlotDeletesItsLabelKeyAndDirectory) {
  store->setStringList("tg.slots", {"1", "2", "3"});
  store->setInt("tg.active", 2);
  store->setString("tg.label.2", "Bob");
  // The key name must match the one forgetDatabaseKey builds, or the check below would pass
  // without testing anything.
  test::awaitTask(secure.write("velq.tdlib.dbkey.2", "key"));
  // A file in a subfolder shows that the directory goes with all its contents.
  QDir().mkpath(dataDir(2) + "/db");
  QFile(dataDir(2) + "/db/file").open(QIODevice::WriteOnly);
  open();
  test::awaitTask(slots().removeSlot(2));
  EXPECT_EQ(state(), (AccountSlots{{1, 3}, 1, {}}));
  EXPECT_EQ(store->getStringList("tg.slots"), (QStringList{"1", "3"}));
  EXPECT_EQ(store->getInt("tg.active"), 1);
  EXPECT_FALSE(store->contains("tg.label.2"));
  EXPECT_FALSE(secure.values().count("velq.tdlib.dbkey.2"));
  EXPECT_FALSE(QDir(dataDir(2)).exists());
}

TEST_F(SlotsTest, RemovingTheLastSlotLeavesTheNextOne) {
  // The list does not become empty: the only slot, 1, is replaced by 1 + 1 = 2, which is active at
  // once.
  test::awaitTask(slots().removeSlot(1));
  EXPECT_EQ(state(), (AccountSlots{{2}, 2, {}}));
  // A slot without data is removed all the same.
  EXPECT_EQ(log, (std::vector<std::string>{"forget key 1"}));
}

TEST_F(SlotsTest, RestartOnTestDcReplacesTheActiveSlot) {
  QDir().mkpath(dataDir(1));
  test::awaitTask(slots().restartOnTestDc("9996621234"));
  EXPECT_EQ(state(), (AccountSlots{{2}, 2, {}}));
  // The test made no folder for slot 2, so the restart has to create it before it writes the
  // marker.
  QFile marker(dataDir(2) + "/.test_dc");
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_EQ(marker.readAll(), "9996621234");
  EXPECT_FALSE(QDir(dataDir(1)).exists());
}

// ---- with the account holder --------------------------------------------------------------

TEST_F(SlotsTest, TheDataOfTheActiveSlotGoesOnlyAfterItsAccountHasClosed) {
  store->setStringList("tg.slots", {"1", "2"});
  store->setInt("tg.active", 2);
  open();
  holdCloses();
  auto running = runAccounts();
  spin();
  ASSERT_EQ(log, (std::vector<std::string>{"start 2"}));
  // Nothing in the test made this folder; it came from the account's start.
  ASSERT_TRUE(QDir(dataDir(2)).exists());

  bool removed = false;
  // awaitTask() would not return here, since the removal cannot end before finishCloses() below.
  // The task is kept in a local while the test runs the event loop itself.
  auto removing = removeAndNote(slots(), 2, &removed);
  spin();
  // The state changed at once; the account is closing and its data is still there.
  EXPECT_EQ(state().active, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"start 2", "closing 2", "start 1"}));
  EXPECT_TRUE(QDir(dataDir(2)).exists());
  EXPECT_FALSE(removed);

  // The close answered, the database not yet shut: the data stays.
  answerCloses();
  EXPECT_FALSE(removed);
  EXPECT_TRUE(QDir(dataDir(2)).exists());

  finishCloses();
  spin();
  EXPECT_TRUE(removed);
  EXPECT_EQ(log, (std::vector<std::string>{"start 2", "closing 2", "start 1", "closed 2", "forget key 2"}));
  EXPECT_FALSE(QDir(dataDir(2)).exists());
}

TEST_F(SlotsTest, SwitchingBackWaitsForTheSlotsPreviousAccountToClose) {
  store->setStringList("tg.slots", {"1", "2"});
  open();
  holdCloses();
  auto running = runAccounts();
  spin();
  slots().switchTo(2);
  spin();
  slots().switchTo(1);
  spin();
  // Slot 1's first account is still closing: no second client on its database yet.
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "closing 1", "start 2", "closing 2"}));
  finishCloses();
  // finishCloses() logs both closes in one loop before it runs events, so the second start of slot
  // 1 also comes after "closed 2".
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "closing 1", "start 2", "closing 2", "closed 1", "closed 2",
                                           "start 1"}));
  EXPECT_TRUE(container->read(telegramProvider).hasValue());
  EXPECT_EQ(container->read(telegramProvider).value()->slot(), 1);
}

TEST_F(SlotsTest, RemovingAnotherSlotLeavesTheActiveAccountRunning) {
  store->setStringList("tg.slots", {"1", "2"});
  open();
  // Slot 2 is not active and does not run, so its folder is made by hand. With no account to
  // close, the removal can be awaited directly.
  QDir().mkpath(dataDir(2));
  auto running = runAccounts();
  spin();
  test::awaitTask(slots().removeSlot(2));
  spin();
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "forget key 2"}));
  EXPECT_FALSE(QDir(dataDir(2)).exists());
  EXPECT_TRUE(QDir(dataDir(1)).exists());
}

TEST_F(SlotsTest, ANewSlotThatReusesARemovedIdStartsAfterTheOldDataWent) {
  // Slot 2 removed, then added again (the id is the largest plus one once more): the new
  // account starts only after the old one closed and its data went.
  store->setStringList("tg.slots", {"1", "2"});
  store->setInt("tg.active", 2);
  open();
  holdCloses();
  auto running = runAccounts();
  spin();
  auto removing = slots().removeSlot(2);
  spin();
  ASSERT_TRUE(slots().addAccount());
  EXPECT_EQ(state(), (AccountSlots{{1, 2}, 2, {}}));
  spin();
  // The one start is that of the old account; the new one is still waiting.
  EXPECT_EQ(std::count(log.begin(), log.end(), "start 2"), 1);
  finishCloses();
  // A second round serves a close that was asked for only while the first one ran.
  finishCloses();
  const auto forgot = std::find(log.begin(), log.end(), "forget key 2");
  ASSERT_NE(forgot, log.end());
  // Counting from the deletion onwards gives 1 and the whole log gives 2, so one start lies before
  // the deletion and one after it.
  EXPECT_EQ(std::count(forgot, log.end(), "start 2"), 1) << "the new account starts after the deletion";
  EXPECT_EQ(std::count(log.begin(), log.end(), "start 2"), 2);
  // The new account's directory is its own, made after the deletion.
  EXPECT_TRUE(QDir(dataDir(2)).exists());
  EXPECT_EQ(container->read(telegramProvider).value()->slot(), 2);
}

}  // namespace
}  // namespace norvel
