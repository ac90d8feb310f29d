#include "app/core/secure_store.h"
#include "app/state/telegram/telegram_account.h"
#include "support/await_task.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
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
  explicit StderrCapture(std::string path) : path_(std::move(path)), saved_(::dup(2)) {
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~StderrCapture() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    ::fsync(2);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::string text() {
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
  StderrCapture log(QDir(folder.path()).filePath("stderr.txt").toStdString());
  MemorySecureStore store;
  AccountEnvironment environment;
  environment.secureStore = &store;
  environment.supportDirectory = folder.path();
  auto account = test::awaitTask(
      TelegramAccount::start(1, TelegramCredentials{1, "0123456789abcdef0123456789abcdef"}, "en", environment));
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

}  // namespace
}  // namespace norvel
