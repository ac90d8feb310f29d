#include "app/state/session/bot_holders.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

// The user ids of the account's answer to `Request`; none on a TDLib failure.
template <typename Request>
QCoro::Task<std::vector<std::int64_t>> userIdsOf(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  std::vector<std::int64_t> ids;
  try {
    auto asking = account->send(Request());
    const auto answer = co_await asking;
    if (answer) ids = answer->userIds;
  } catch (const TdException&) {
    ids.clear();
  }
  co_return ids;
}

}  // namespace

const AsyncProvider<std::vector<std::int64_t>> recentInlineBotsProvider(
    "recentInlineBotsProvider", [](Ref ref) { return userIdsOf<td_api::GetRecentInlineBots>(std::move(ref)); },
    {.autoDispose = true});

// Its fixed parameters: offset "", limit 12.
const AsyncProvider<std::vector<std::int64_t>> popularWebAppBotsProvider(
    "popularWebAppBotsProvider", [](Ref ref) { return userIdsOf<td_api::GetGrossingWebAppBots>(std::move(ref)); },
    {.autoDispose = true});

}  // namespace norvel
