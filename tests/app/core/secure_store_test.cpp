#include "app/core/keychain_secure_store.h"
#include "support/await_task.h"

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
