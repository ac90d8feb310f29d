#include "app/state/session/bot_holders.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

const AsyncProvider<std::vector<std::int64_t>> recentInlineBotsProvider(
    "recentInlineBotsProvider",
    [](Ref ref) -> QCoro::Task<std::vector<std::int64_t>> {
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      std::vector<std::int64_t> ids;
      try {
        auto asking = account->send(td_api::GetRecentInlineBots());
        const auto users = co_await asking;
        if (users) ids = users->userIds;
      } catch (const TdException&) {
        ids.clear();
      }
      co_return ids;
    },
    {.autoDispose = true});

const AsyncProvider<std::vector<std::int64_t>> popularWebAppBotsProvider(
    "popularWebAppBotsProvider",
    [](Ref ref) -> QCoro::Task<std::vector<std::int64_t>> {
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      std::vector<std::int64_t> ids;
      try {
        auto asking = account->send(td_api::GetGrossingWebAppBots());
        const auto found = co_await asking;
        if (found) ids = found->userIds;
      } catch (const TdException&) {
        ids.clear();
      }
      co_return ids;
    },
    {.autoDispose = true});

}  // namespace norvel
