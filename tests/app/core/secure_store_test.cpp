#include "app/core/app_lock.h"
#include "app/core/keychain_secure_store.h"
#include "protection/memory_lock_preferences.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// Runs against the session's real keychain: the test command starts gnome-keyring on a private
// D-Bus session bus. Keys are unique per run so runs never see each other's values.
class KeychainSecureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "no D-Bus session bus (run through scripts/test.sh)";
  }
  QString key_ = QStringLiteral("velq.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  KeychainSecureStore store_{QStringLiteral("NORVEL-tests")};
};

TEST_F(KeychainSecureStoreTest, WritesReadsAndRemovesAValue) {
  EXPECT_EQ(test::awaitTask(store_.read(key_)), std::nullopt);
  test::awaitTask(store_.write(key_, QStringLiteral("s3cr3t ü")));
  EXPECT_EQ(test::awaitTask(store_.read(key_)), std::optional<QString>(QStringLiteral("s3cr3t ü")));
  test::awaitTask(store_.write(key_, QStringLiteral("second")));
  EXPECT_EQ(test::awaitTask(store_.read(key_)), std::optional<QString>(QStringLiteral("second")));
  test::awaitTask(store_.remove(key_));
  EXPECT_EQ(test::awaitTask(store_.read(key_)), std::nullopt);
}

// A value is kept under its service and key: a store of another service, or another key, finds
// nothing, and its own store and key find it.
TEST_F(KeychainSecureStoreTest, FindsAValueUnderItsOwnServiceAndKeyOnly) {
  KeychainSecureStore other{QStringLiteral("NORVEL-tests-other")};
  test::awaitTask(store_.write(key_, QStringLiteral("mine")));
  EXPECT_EQ(test::awaitTask(other.read(key_)), std::nullopt);
  EXPECT_EQ(test::awaitTask(store_.read(key_ + QStringLiteral(".other"))), std::nullopt);
  EXPECT_EQ(test::awaitTask(store_.read(key_)), std::optional<QString>(QStringLiteral("mine")));
  test::awaitTask(store_.remove(key_));
}

TEST_F(KeychainSecureStoreTest, RemovingAMissingKeySucceeds) { EXPECT_NO_THROW(test::awaitTask(store_.remove(key_))); }

// The keychain answers over D-Bus, so a job is in flight for at least a turn of the loop.
TEST_F(KeychainSecureStoreTest, SettlesOnceTheJobsInFlightHaveEnded) {
  EXPECT_TRUE(store_.settled().isReady()) << "nothing in flight";
  QCoro::Task<void> writing = store_.write(key_, QStringLiteral("v"));
  QCoro::Task<std::optional<QString>> reading = store_.read(key_);
  QCoro::Task<void> settling = store_.settled();
  EXPECT_FALSE(settling.isReady());
  test::awaitTask(std::move(writing));
  EXPECT_EQ(test::awaitTask(std::move(reading)), std::optional<QString>(QStringLiteral("v")));
  test::awaitTask(std::move(settling));
  EXPECT_TRUE(store_.settled().isReady());
  test::awaitTask(store_.remove(key_));
}

// Two profiles of one user on one keychain: each keeps its own PIN. Neither sees the other's
// lock, and neither PIN opens the other.
TEST_F(KeychainSecureStoreTest, TwoProfilesOnOneKeychainShareNoPin) {
  QTemporaryDir first;
  QTemporaryDir second;
  ASSERT_NE(KeychainSecureStore::serviceForProfile(first.path()), KeychainSecureStore::serviceForProfile(second.path()));
  struct Profile {
    explicit Profile(const QString& folder)
        : store(std::make_shared<KeychainSecureStore>(KeychainSecureStore::serviceForProfile(folder))) {}
    std::shared_ptr<AppLock> start(Clock& clock) {
      auto lock = std::make_shared<AppLock>(store, prefs, clock, AppLock::initialState(*prefs));
      test::awaitTask(lock->loadCounters());
      return lock;
    }
    std::shared_ptr<KeychainSecureStore> store;
    std::shared_ptr<testing::MemoryLockPreferences> prefs = std::make_shared<testing::MemoryLockPreferences>();
  };
  ManualClock clock;
  Profile a(first.path());
  Profile b(second.path());
  test::awaitTask(a.start(clock)->enable(QStringLiteral("111111")));
  auto lockB = b.start(clock);
  EXPECT_FALSE(lockB->state().enabled) << "the other profile's PIN locks this one";
  EXPECT_FALSE(test::awaitTask(lockB->verify(QStringLiteral("111111"))));
  test::awaitTask(lockB->enable(QStringLiteral("222222")));

  auto lockA = a.start(clock);
  EXPECT_TRUE(lockA->state().locked);
  EXPECT_FALSE(test::awaitTask(lockA->unlock(QStringLiteral("222222"))));
  EXPECT_TRUE(test::awaitTask(lockA->unlock(QStringLiteral("111111"))));
  auto lockB2 = b.start(clock);
  EXPECT_TRUE(test::awaitTask(lockB2->unlock(QStringLiteral("222222"))));
  // Switching one off leaves the other's lock as it was.
  test::awaitTask(lockA->disable());
  auto lockB3 = b.start(clock);
  EXPECT_TRUE(lockB3->state().enabled);
  EXPECT_FALSE(lockB3->state().pinMissing);
  test::awaitTask(lockB3->disable());
}

// A value kept before each profile had a service of its own is read from the old shared entry
// once and copied; a removal takes both, so it never comes back.
TEST_F(KeychainSecureStoreTest, AnOldSharedEntryIsCopiedOnceAndRemovedWithTheProfilesOwn) {
  const QString shared = QStringLiteral("NORVEL-tests-shared-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QTemporaryDir folder;
  const QString own = KeychainSecureStore::serviceForProfile(folder.path());
  KeychainSecureStore old(shared);
  test::awaitTask(old.write(key_, QStringLiteral("kept before")));

  KeychainSecureStore profile(own, shared);
  EXPECT_EQ(test::awaitTask(profile.read(key_)), std::optional<QString>(QStringLiteral("kept before")));
  KeychainSecureStore ownOnly(own);
  EXPECT_EQ(test::awaitTask(ownOnly.read(key_)), std::optional<QString>(QStringLiteral("kept before")));
  // A new profile is not given the old entries.
  QTemporaryDir fresh;
  KeychainSecureStore newProfile(KeychainSecureStore::serviceForProfile(fresh.path()));
  EXPECT_EQ(test::awaitTask(newProfile.read(key_)), std::nullopt);

  test::awaitTask(profile.remove(key_));
  EXPECT_EQ(test::awaitTask(profile.read(key_)), std::nullopt);
  EXPECT_EQ(test::awaitTask(old.read(key_)), std::nullopt);
}

TEST(MemorySecureStore, FailsTheRequestedOperationsWithTheRequestedKind) {
  MemorySecureStore store;
  store.failNext(1, SecureStoreError::Kind::Unavailable);
  try {
    test::awaitTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
    FAIL() << "expected a failure";
  } catch (const SecureStoreError& error) {
    EXPECT_EQ(error.kind(), SecureStoreError::Kind::Unavailable);
  }
  EXPECT_TRUE(store.values().empty());
  test::awaitTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_EQ(test::awaitTask(store.read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
}

}  // namespace
}  // namespace norvel
