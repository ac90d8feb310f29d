/*
 * Drives the app lock through a provider container whose preferences file, manual clock and
 * in-memory secure store belong to the fixture. Calling open() again plays a restart: container
 * and preferences are rebuilt over the same file, while the clock and the secure store carry on.
 * What a test finds after it therefore came from what was stored, not from the old notifier.
 */
#include "app/state/app_lock_notifier.h"

#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "app/state/settings_notifier.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel::app_lock_notifier_test {
namespace {

void spin() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

class AppLockNotifierTest : public ::testing::Test {
 protected:
  AppLockNotifierTest() { open(); }
  void open() {
    // The container goes first, so nothing in it still uses the old preferences when they are
    // synced and replaced. On the first call both pointers are null.
    container.reset();
    if (prefs) prefs->sync();
    prefs = Preferences::open(dir.filePath("prefs.json"));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(prefs),
        clockProvider.overrideWithValue(&clock),
        secureStoreProvider.overrideWithValue(store),
    });
  }
  AppLockNotifier& lock() { return container->notifier(appLockProvider); }
  AppLockState state() { return container->read(appLockProvider); }

  QTemporaryDir dir;
  ManualClock clock;
  std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
  std::shared_ptr<Preferences> prefs;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(AppLockNotifierTest, ChangesReachWatchersAndTheNextStartBeginsLocked) {
  std::vector<AppLockState> seen;
  auto subscription =
      container->listen(appLockProvider, [&](const AppLockState&, const AppLockState& next) { seen.push_back(next); });
  EXPECT_FALSE(state().enabled);
  test::awaitTask(lock().enable("123456"));
  lock().setAutoLock(5);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (AppLockState{true, false, 6, 5, std::nullopt}));

  subscription.cancel();
  open();
  EXPECT_EQ(state(), (AppLockState{true, true, 6, 5, std::nullopt}));
  EXPECT_TRUE(test::awaitTask(lock().unlock("123456")));
  EXPECT_FALSE(state().locked);
}

TEST_F(AppLockNotifierTest, ALockoutComesBackRightAfterTheStart) {
  test::awaitTask(lock().enable("123456"));
  for (int i = 0; i < 5; ++i) test::awaitTask(lock().verify("000000"));
  const auto until = state().lockedUntil;
  ASSERT_TRUE(until);
  open();
  // The first read builds the notifier; the stored lockout is not in that first state and arrives
  // once the event loop has run.
  EXPECT_FALSE(state().lockedUntil);
  spin();
  EXPECT_EQ(state().lockedUntil, until);
  EXPECT_TRUE(lock().coolingDown());
}

TEST_F(AppLockNotifierTest, AFailingStoreAtStartIsLoggedNotThrown) {
  test::awaitTask(lock().enable("123456"));
  open();
  // Armed before the first read builds the new notifier, so the single failure is used up at the
  // start and the later unlock succeeds.
  store->failNext(1);
  EXPECT_TRUE(state().locked);
  spin();
  EXPECT_TRUE(state().locked);
  EXPECT_TRUE(test::awaitTask(lock().unlock("123456")));
}

}  // namespace
}  // namespace norvel::app_lock_notifier_test
