#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/secure_store.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "support/account_cache_access.h"
#include "support/await_task.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

// Real TelegramAccounts on clients of the TDLib stand-in, for the tests of the holders, the
// session and the views: each account has a data folder below one temporary folder, the
// in-memory secure store and a manual clock. Fill a ScriptedAccount and install it before
// starting; push updates with apply().
namespace norvel::test {

class StandInAccounts {
 public:
  StandInAccounts() { stand_in::TdStandIn::instance().reset(); }
  ~StandInAccounts() {
    // Objects handed to deleteLater go while the clock and the store they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
  }

  static stand_in::TdStandIn& standIn() { return stand_in::TdStandIn::instance(); }

  AccountEnvironment environment() {
    AccountEnvironment environment;
    environment.secureStore = &store;
    environment.clock = &clock;
    environment.supportDirectory = folder.path();
    return environment;
  }

  // Starts the account of `slot` and lets it take in what the stand-in answers.
  std::shared_ptr<TelegramAccount> start(int slot = 1) {
    auto started =
        test::awaitTask(TelegramAccount::start(slot, {12345, "0123456789abcdef0123456789abcdef"}, "en", environment()));
    std::shared_ptr<TelegramAccount> account(std::move(started));
    settle();
    return account;
  }
  // The account of a signed-in user `script.me`.
  std::shared_ptr<TelegramAccount> startSignedIn(const stand_in::ScriptedAccount& script, int slot = 1) {
    script.install(standIn());
    return start(slot);
  }
  // The starter the holders run: TelegramAccount::start in this folder; `onStart` sees each
  // account as it starts.
  AccountStarter starter(std::function<void(const std::shared_ptr<TelegramAccount>&)> onStart = {}) {
    AccountStarter start = accountStarter(environment());
    return [start, onStart](int slot, TelegramCredentials credentials, QString locale) {
      return started(start(slot, std::move(credentials), std::move(locale)), onStart);
    };
  }

  // One update (TDLib's JSON) applied straight to the account's handler, in this turn.
  static void apply(TelegramAccount& account, const stand_in::Json& update) {
    AccountCacheAccess::takeUpdate(account, td_api::ConvertExtensions::toTdObject(update));
  }
  // Runs the event loop until the stand-in's texts are all handled and the continuations they
  // woke have run.
  static void settle() {
    for (int round = 0; round < 8; ++round) {
      (void)QTest::qWaitFor([] { return TdReceiver::instance().dispatchedTexts() >= standIn().queued(); }, 5000);
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
    }
    EndOfTurnQueue::current().drain();
  }

  QTemporaryDir folder;
  MemorySecureStore store;
  ManualClock clock;

 private:
  static QCoro::Task<std::shared_ptr<TelegramAccount>> started(
      QCoro::Task<std::shared_ptr<TelegramAccount>> starting,
      std::function<void(const std::shared_ptr<TelegramAccount>&)> onStart) {
    std::shared_ptr<TelegramAccount> account = co_await starting;
    if (onStart) onStart(account);
    co_return account;
  }
};

}  // namespace norvel::test
