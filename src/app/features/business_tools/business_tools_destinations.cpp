#include "app/features/business_tools/business_tools_destinations.h"

#include "app/features/business_tools/business_info_screen.h"
#include "app/features/business_tools/business_settings_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addBusinessToolsDestinations(DestinationTable& table) {
  Destination settings;
  settings.build = [](const DestinationRequest& request) -> QWidget* {
    return new BusinessSettingsScreen(request.container, request.from);
  };
  table.add(business_tools_destination::settings, settings);

  // The introduction of the business features: a premium user goes on from it to the tools,
  // anyone else to the network's premium bot.
  Destination info;
  info.build = [](const DestinationRequest& request) -> QWidget* {
    return new BusinessInfoScreen(request.container, request.from);
  };
  table.add(home_destination::businessInfo, info);
}

}  // namespace norvel
