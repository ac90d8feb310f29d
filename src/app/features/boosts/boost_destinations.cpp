/*
 * Maps the route types of the boosts feature to what they open, and fills three slots of the link
 * router's services. Page routes build a new screen straight from the request, while flow routes
 * are wrapped by accountFlow, whose coroutine looks up the ready account and hands it to the flow.
 * The flows just unpack the route's values and return the task of the function that does the work.
 * Nothing is kept here: both functions write into the table or the services passed to them.
 */
#include "app/features/boosts/boost_destinations.h"

#include "app/features/boosts/affiliate_programs_screen.h"
#include "app/features/boosts/boost_sheet.h"
#include "app/features/boosts/chat_boosts_screen.h"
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

// Both parameters are taken by value so that they live in the coroutine's frame: `flow` receives
// `request` by reference, and the request has to last until `running` has finished. Without a
// ready account the task ends at once and the flow is not called.
template <typename Route, typename Flow>
QCoro::Task<void> runWithAccount(Flow flow, RouteRequest<Route> request) {
  std::shared_ptr<TelegramAccount> account = readyAccountOf(request.container);
  if (!account) co_return;
  auto running = flow(request, std::move(account));
  co_await running;
}

// A flow of the supergroup settings or the profile: runs `flow` with the ready account.
template <typename Route, typename Flow>
auto accountFlow(Flow flow) {
  // A plain lambda, not a coroutine: it copies `flow` into runWithAccount's frame and returns that
  // task, so a running flow does not depend on this closure staying alive.
  return [flow](RouteRequest<Route> request) -> QCoro::Task<void> {
    return runWithAccount<Route>(flow, std::move(request));
  };
}

}  // namespace

void addBoostDestinations(DestinationTable& table) {
  table.add<routes::admin::Boosts>([](const RouteRequest<routes::admin::Boosts>& request) -> QWidget* {
    return new ChatBoostsScreen(request.container, request.route.chat.value(), request.from);
  });
  table.add<routes::admin::Revenue>([](const RouteRequest<routes::admin::Revenue>& request) -> QWidget* {
    std::shared_ptr<const td_api::MessageSender> owner;
    std::optional<std::int64_t> chatId;
    // The route's chat is read only together with an owner. Without an owner the page belongs to
    // the account's own user, whose id becomes 0 when no account is ready.
    if (request.route.owner) {
      owner = std::make_shared<const td_api::MessageSenderChat>(request.route.owner->value());
      if (request.route.chat) chatId = request.route.chat->value();
    } else {
      const std::shared_ptr<TelegramAccount> account = readyAccountOf(request.container);
      owner = std::make_shared<const td_api::MessageSenderUser>(account ? account->myId().value() : 0);
    }
    return new RevenueScreen(request.container, std::move(owner), chatId, request.from);
  });
  table.add<routes::admin::AffiliatePrograms>(
      [](const RouteRequest<routes::admin::AffiliatePrograms>& request) -> QWidget* {
        std::shared_ptr<const td_api::AffiliateType> affiliate;
        if (request.route.chat) {
          affiliate = std::make_shared<const td_api::AffiliateTypeChannel>(request.route.chat->value());
        } else {
          affiliate = std::make_shared<const td_api::AffiliateTypeCurrentUser>();
        }
        return new AffiliateProgramsScreen(request.container, std::move(affiliate), request.from);
      });
  table.add<routes::admin::UnrestrictBoosts>(accountFlow<routes::admin::UnrestrictBoosts>(
      [](const RouteRequest<routes::admin::UnrestrictBoosts>& request, std::shared_ptr<TelegramAccount> account) {
        return setUnrestrictBoostCount(request.from, std::move(account), request.route.supergroupId,
                                       request.route.count);
      }));
  table.add<routes::admin::MessagePrice>(accountFlow<routes::admin::MessagePrice>(
      [](const RouteRequest<routes::admin::MessagePrice>& request, std::shared_ptr<TelegramAccount> account) {
        return setGroupMessagePrice(request.from, std::move(account), request.route.chat.value(), request.route.count);
      }));
  table.add<routes::profile::Boost>(accountFlow<routes::profile::Boost>(
      [](const RouteRequest<routes::profile::Boost>& request, std::shared_ptr<TelegramAccount> account) {
        return showBoostSheet(request.from, std::move(account), request.route.chat.value());
      }));
}

void addBoostLinkServices(LinkServices& services) {
  services.boostLinkChat = [](QWidget* from, AccountPtr account,
                              QString url) -> QCoro::Task<std::optional<std::int64_t>> {
    std::optional<std::int64_t> found;
    // The callback writes to `found` by reference, which holds because this coroutine waits for
    // `resolving` before it returns. `found` stays empty when openBoostLink ends without calling
    // back, as it does for a link that leads to no chat.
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
