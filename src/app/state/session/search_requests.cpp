/*
 * Turns two expected failures into empty answers: an account that is not ready becomes null, and a
 * chat lookup that TDLib refuses becomes an empty list.
 */
#include "app/state/session/search_requests.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

std::shared_ptr<TelegramAccount> readyAccountOf(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    return nullptr;
  }
}

QCoro::Task<std::vector<std::int64_t>> chatIdsOrNone(QCoro::Task<std::shared_ptr<const td_api::Chats>> asking) {
  try {
    const auto chats = co_await asking;
    // A null answer counts as no chats.
    co_return chats ? chats->chatIds : std::vector<std::int64_t>();
  } catch (const TdException&) {
    co_return std::vector<std::int64_t>();
  }
}

}  // namespace norvel
