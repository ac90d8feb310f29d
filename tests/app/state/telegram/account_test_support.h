#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/secure_store.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "support/account_cache_access.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

using DebugLines = test::LogCapture;

// Everything an account test starts from: the stand-in reset, a data folder of its own, the
// in-memory secure store and a clock that moves only when told.
class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standIn().reset();
    ASSERT_TRUE(folder.isValid());
    environment.secureStore = &store;
    environment.clock = &clock;
    environment.supportDirectory = folder.path();
  }
  // Saves have to finish while the folder still exists. Settling after the reset runs what the
  // account left in the event loop before the next test begins.
  void TearDown() override {
    if (account) account->waitForGhostReadSaves();
    account.reset();
    settle();
  }

  static si::TdStandIn& standIn() { return si::TdStandIn::instance(); }

  // Runs the event loop until the stand-in's texts are all handled and the continuations
  // they woke have run.
  static void settle() {
    // One pass may not be enough: a continuation can send a request whose answer is one more text.
    // A wait that times out after 5 s is ignored, so the checks that follow decide the test.
    for (int round = 0; round < 8; ++round) {
      (void)QTest::qWaitFor([] { return TdReceiver::instance().dispatchedTexts() >= standIn().stats().queued; }, 5000);
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
    }
  }

  TelegramAccount& startAccount(std::int64_t slot = 1) {
    TelegramCredentials credentials{12345, "0123456789abcdef0123456789abcdef"};
    // The assignment destroys an earlier account only after the new one has started; references to
    // the old one end here.
    account = test::awaitTask(TelegramAccount::start(slot, credentials, "de", environment));
    settle();
    return *account;
  }

  TelegramAccount& startSignedIn(const si::ScriptedAccount& script) {
    // The script must be in place before the start, so that it can answer the requests made then.
    script.install(standIn());
    return startAccount();
  }

  // One update applied straight to the handler, in the current turn.
  void apply(const Json& update) {
    AccountCacheAccess::takeUpdate(*account, td_api::ConvertExtensions::toTdObject(update));
  }
  static void endTurn() { EndOfTurnQueue::current().drain(); }

  // Gives null when the JSON describes another type than T.
  template <typename T>
  static std::shared_ptr<const T> decode(const Json& json) {
    return std::dynamic_pointer_cast<const T>(td_api::ConvertExtensions::toTdObject(json));
  }

  std::vector<si::RecordedRequest> sent(const std::string& type) const {
    return standIn().requests(account ? account->client().clientId() : 0, type);
  }

  QTemporaryDir folder;
  MemorySecureStore store;
  ManualClock clock;
  AccountEnvironment environment;
  // Declared last so that it is destroyed first, before the clock and the store the environment
  // points to.
  std::unique_ptr<TelegramAccount> account;
};

inline Json chatWith(std::int64_t id, Json type, std::int64_t order = 0, std::int32_t unread = 0) {
  return si::chat({.id = id,
                   .type = std::move(type),
                   .title = "Chat " + std::to_string(id),
                   .order = order,
                   .unreadCount = unread});
}

inline Json status(const std::string& type, Json fields = Json::object()) {
  // Set last, so it wins over a type already in fields.
  fields["@type"] = type;
  return fields;
}

inline Json supergroup(std::int64_t id, bool isChannel, Json memberStatus, std::int64_t members = 10) {
  return Json{{"@type", "supergroup"},
              {"id", id},
              {"status", std::move(memberStatus)},
              {"member_count", members},
              {"is_channel", isChannel}};
}

inline Json basicGroup(std::int64_t id, Json memberStatus, std::int64_t members = 3) {
  return Json{{"@type", "basicGroup"},
              {"id", id},
              {"member_count", members},
              {"status", std::move(memberStatus)},
              {"is_active", true}};
}

}  // namespace norvel::testing
