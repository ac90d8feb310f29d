#include "app/features/boosts/boost_destinations.h"

#include "app/features/boosts/affiliate_programs_screen.h"
#include "app/features/boosts/boost_sheet.h"
#include "app/features/boosts/chat_boosts_screen.h"
#include "app/features/boosts/giveaway_card.h"
#include "app/features/boosts/revenue_screen.h"
#include "app/features/links/link_services.h"
#include "app/routes/admin.h"
#include "app/routes/profile.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

std::int64_t number(const DestinationRequest& request, const char* key) {
  return request.params.value(QString::fromLatin1(key)).toLongLong();
}

// A flow of the supergroup settings or the profile: runs `flow` with the ready account.
template <typename Flow>
Destination flowDestination(Flow flow) {
  Destination destination;
  destination.run = [flow](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    std::shared_ptr<TelegramAccount> account = readyAccountOf(request.container);
    if (!account) co_return std::nullopt;
    auto running = flow(request, std::move(account));
    co_await running;
    co_return std::nullopt;
  };
  return destination;
}

}  // namespace

void addBoostDestinations(DestinationTable& table) {
  table.add(routes::admin::kBoosts, {[](const DestinationRequest& request) -> QWidget* {
                                       return new ChatBoostsScreen(request.container, number(request, "chat_id"),
                                                                   request.from);
                                     },
                                     std::nullopt});
  table.add(routes::admin::kRevenue,
            {[](const DestinationRequest& request) -> QWidget* {
               std::shared_ptr<const td_api::MessageSender> owner;
               std::optional<std::int64_t> chatId;
               if (request.params.contains(QStringLiteral("owner_chat_id"))) {
                 owner = std::make_shared<const td_api::MessageSenderChat>(number(request, "owner_chat_id"));
                 if (request.params.contains(QStringLiteral("chat_id"))) chatId = number(request, "chat_id");
               } else {
                 const std::shared_ptr<TelegramAccount> account = readyAccountOf(request.container);
                 owner = std::make_shared<const td_api::MessageSenderUser>(account ? account->myId().value() : 0);
               }
               return new RevenueScreen(request.container, std::move(owner), chatId, request.from);
             },
             std::nullopt});
  table.add(routes::admin::kAffiliatePrograms,
            {[](const DestinationRequest& request) -> QWidget* {
               std::shared_ptr<const td_api::AffiliateType> affiliate;
               if (request.params.contains(QStringLiteral("chat_id"))) {
                 affiliate = std::make_shared<const td_api::AffiliateTypeChannel>(number(request, "chat_id"));
               } else {
                 affiliate = std::make_shared<const td_api::AffiliateTypeCurrentUser>();
               }
               return new AffiliateProgramsScreen(request.container, std::move(affiliate), request.from);
             },
             std::nullopt});
  table.add(routes::admin::kUnrestrictBoosts,
            flowDestination([](const DestinationRequest& request, std::shared_ptr<TelegramAccount> account) {
              return setUnrestrictBoostCount(request.from, std::move(account), number(request, "supergroup_id"),
                                             number(request, "count"));
            }));
  table.add(routes::admin::kMessagePrice,
            flowDestination([](const DestinationRequest& request, std::shared_ptr<TelegramAccount> account) {
              return setGroupMessagePrice(request.from, std::move(account), number(request, "chat_id"),
                                          number(request, "count"));
            }));
  table.add(routes::profile::kBoost,
            flowDestination([](const DestinationRequest& request, std::shared_ptr<TelegramAccount> account) {
              return showBoostSheet(request.from, std::move(account), number(request, "chat_id"));
            }));
  installGiveawayViews();
}

void addBoostLinkServices(LinkServices& services) {
  services.boostLinkChat = [](QWidget* from, AccountPtr account,
                              QString url) -> QCoro::Task<std::optional<std::int64_t>> {
    std::optional<std::int64_t> found;
    auto resolving =
        openBoostLink(from, std::move(account), std::move(url), [&found](std::int64_t chatId) -> QCoro::Task<void> {
          found = chatId;
          co_return;
        });
    co_await resolving;
    co_return found;
  };
  services.showBoostSheet = [](QWidget* from, AccountPtr account, std::int64_t chatId) -> QCoro::Task<void> {
    return showBoostSheet(from, std::move(account), chatId);
  };
  services.openAffiliateLink = [](QWidget* from, AccountPtr account, QString username, QString referrer) {
    return openAffiliateLink(from, std::move(account), std::move(username), std::move(referrer));
  };
}

}  // namespace norvel
