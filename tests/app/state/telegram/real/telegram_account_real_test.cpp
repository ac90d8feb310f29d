/*
 * Runs the account against a real TDLib client and lets TDLib itself judge the parameters and the
 * database key. Both tests spin the Qt event loop until the client reports the phone number state,
 * which it reaches after its database has been opened. The first keeps the key in memory and
 * searches the captured stderr for it; the second keeps it in the session's keychain and starts
 * one slot twice, so the second start has to open what the first one left. Each account is
 * disposed, and its client seen closed, before the log is searched or the directory is opened
 * again.
 */
#include "app/core/async/clock.h"
#include "app/core/keychain_secure_store.h"
#include "app/core/secure_store.h"
#include "app/state/telegram/telegram_account.h"
#include "support/await_task.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// The real TDLib, in a network namespace of its own: the account's parameters must be what
// this TDLib accepts, so that it goes on to ask for a phone number.
namespace norvel {
namespace {

// Sends this process's stderr, TDLib's log among it, to a file while it lives.
class StderrCapture {
 public:
  // Descriptor 2 is duplicated before the file takes its place; in the other order there would be
  // no stderr left to restore. Working on the descriptor also catches output that bypasses C++
  // streams.
  explicit StderrCapture(std::string path) : path_(std::move(path)), saved_(::dup(2)) {
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~StderrCapture() { restore(); }
  void restore() {
    // Both text() and the destructor end up here, so a second call must do nothing.
    if (saved_ < 0) return;
    ::fsync(2);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::string text() {
    // Restoring first flushes the file and stops further writes before it is read.
    restore();
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::string path_;
  int saved_;
};

TEST(TelegramAccountRealTdlib, TdlibAcceptsTheParametersAndTheKeyAndThenAsksForAPhoneNumber) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Declared after the folder, so the capture ends before the directory holding its file is
  // removed, and before the start, so the first client's output is caught.
  StderrCapture log(QDir(folder.path()).filePath("stderr.txt").toStdString());
  MemorySecureStore store;
  SystemClock clock;
  AccountEnvironment environment;
  environment.secureStore = &store;
  environment.clock = &clock;
  environment.supportDirectory = folder.path();
  auto account = test::awaitTask(
      TelegramAccount::start(1, TelegramCredentials{1, "0123456789abcdef0123456789abcdef"}, "en", environment));
  // The state may still be empty while TDLib starts, hence the null check.
  const auto stateIs = [&](std::string_view type) {
    const auto& state = account->authState.value();
    return state && state->getConstructor() == type;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return stateIs("authorizationStateWaitPhoneNumber"); }, 30000));
  EXPECT_EQ(store.values().count("velq.tdlib.dbkey.1"), 1u);
  EXPECT_TRUE(QDir(account->directory()).exists("td.binlog"));

  test::awaitTask(account->dispose());
  EXPECT_TRUE(QTest::qWaitFor([&] { return account->client().isClosed(); }, 30000));
  const std::string key = store.values().at("velq.tdlib.dbkey.1").toStdString();
  const std::string printed = log.text();
  EXPECT_EQ(printed.find(key), std::string::npos) << "TDLib's log is quiet before the first client";
  EXPECT_EQ(printed.find("0123456789abcdef0123456789abcdef"), std::string::npos);
}

// The database key through the session's real keychain (gnome-keyring on the test command's
// private D-Bus session): stored at the first start, read back at the next, then forgotten.
TEST(TelegramAccountRealTdlib, TheDatabaseKeyLivesInTheKeychainAcrossStarts) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session bus";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  KeychainSecureStore keychain(QStringLiteral("NORVEL-tests"));
  SystemClock clock;
  AccountEnvironment environment;
  environment.secureStore = &keychain;
  environment.clock = &clock;
  environment.supportDirectory = folder.path();
  // The process id keeps parallel runs off each other's keychain entry: process 1234567 gets slot
  // 934567.
  const std::int64_t slot = 900000 + QCoreApplication::applicationPid() % 100000;
  const TelegramCredentials credentials{1, "0123456789abcdef0123456789abcdef"};

  std::string first;
  for (int run = 0; run < 2; ++run) {
    auto account = test::awaitTask(TelegramAccount::start(slot, credentials, "en", environment));
    const auto waiting = [&] {
      const auto& state = account->authState.value();
      return state && state->getConstructor() == "authorizationStateWaitPhoneNumber";
    };
    ASSERT_TRUE(QTest::qWaitFor(waiting, 30000)) << "TDLib opened its database with the key";
    const auto stored = test::awaitTask(keychain.read(TelegramAccount::databaseKeyName(slot)));
    ASSERT_TRUE(stored);
    // The first run sets the reference; the second must read the same key back.
    if (run == 0) first = stored->toStdString();
    EXPECT_EQ(stored->toStdString(), first);
    EXPECT_FALSE(QDir(account->directory()).exists(".key"));
    test::awaitTask(account->dispose());
    // The next run opens the same directory, which TDLib keeps locked until the client has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->client().isClosed(); }, 30000));
  }
  // The keychain outlives the temporary folder, so the entry has to be removed explicitly.
  test::awaitTask(TelegramAccount::forgetDatabaseKey(slot, keychain));
  EXPECT_FALSE(test::awaitTask(keychain.read(TelegramAccount::databaseKeyName(slot))));
}

}  // namespace
}  // namespace norvel
