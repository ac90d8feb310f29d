#include "app/features/business_tools/business_tools_destinations.h"

#include "app/features/business_tools/business_settings_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/features/links/link_router.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

void addBusinessToolsDestinations(DestinationTable& table) {
  Destination settings;
  settings.build = [](const DestinationRequest& request) -> QWidget* {
    return new BusinessSettingsScreen(request.container, request.from);
  };
  table.add(business_tools_destination::settings, settings);

  // The business tools come with premium: a premium user goes on to them, anyone else to the
  // network's premium bot.
  Destination info;
  info.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    const std::shared_ptr<const td_api::User> me = request.container.read(meProvider);
    if (me == nullptr || !me->isPremium) {
      openUsernameFrom(request.from, QStringLiteral("PremiumBot"));
      co_return std::nullopt;
    }
    auto opening = openDestination(request.from, business_tools_destination::settings);
    co_return co_await opening;
  };
  table.add(home_destination::businessInfo, info);
}

}  // namespace norvel
