#pragma once

#include "app/core/async/task_helpers.h"
#include "app/state/telegram/telegram_account.h"

// Private to the request families: every request goes through the account and ends quietly
// (ContextGone) when the account is destroyed while it waits.
namespace norvel::actions_detail {

template <typename Request>
auto sent(TelegramAccount& account, const Request& request) {
  return guarded(&account, account.send(request));
}

}  // namespace norvel::actions_detail
