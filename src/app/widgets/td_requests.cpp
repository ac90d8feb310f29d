#include "app/widgets/td_requests.h"

#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

// A plain coroutine: its state lives in its own frame, not in a lambda's captures.
QCoro::Task<td_api::TdObjectPtr> sendOn(std::shared_ptr<TelegramAccount> account, td_api::TdFunctionPtr request) {
  auto answer = account->send(*request);
  co_return co_await answer;
}

}  // namespace

TdSend sendThrough(std::shared_ptr<TelegramAccount> account) {
  return [account](td_api::TdFunctionPtr request) { return sendOn(account, std::move(request)); };
}

}  // namespace norvel
