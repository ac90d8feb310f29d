#pragma once

#include "app/core/async/state_error.h"
#include "app/state/holder_container.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"

#include <memory>
#include <utility>

// The ready account of a test's container as the program sees it while the account starts
// again after its client closed: between takeDown and bringBack, reading accountProvider fails
// with NotReady (as the real holder does while the slot's account is not there) and every
// holder that watches it follows.
//
//   test::AccountRestart restart;
//   ProviderContainer container({restart.ready(account), ...});
//   restart.takeDown(container);               // the screen meets "not ready"
//   restart.bringBack(container);              // the same account again
//   restart.bringBack(container, replacement); // or the slot's next one, as after a real restart
namespace norvel::test {

class AccountRestart {
 public:
  // The override that stands for accountProvider: `account`, until takeDown.
  Override ready(std::shared_ptr<TelegramAccount> account) {
    state_->shown = account;
    state_->last = std::move(account);
    return accountProvider.overrideWith([state = state_](Ref&) {
      if (!state->shown) throw NotReady("Telegram account is not ready");
      return state->shown;
    });
  }

  void takeDown(ProviderContainer& container) {
    state_->shown = nullptr;
    container.invalidate(accountProvider);
    container.flush();
  }
  // Gives the container its account again: `replacement` when given, else the one taken down.
  void bringBack(ProviderContainer& container, std::shared_ptr<TelegramAccount> replacement = {}) {
    if (replacement) state_->last = std::move(replacement);
    state_->shown = state_->last;
    container.invalidate(accountProvider);
    container.flush();
  }
  bool isDown() const { return !state_->shown; }

 private:
  struct State {
    std::shared_ptr<TelegramAccount> shown;
    std::shared_ptr<TelegramAccount> last;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace norvel::test
