#include "app/features/business_tools/business_tools_destinations.h"

#include "app/features/business_tools/business_info_screen.h"
#include "app/features/business_tools/business_settings_screen.h"
#include "app/routes/business.h"
#include "app/routes/business_tools.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addBusinessToolsDestinations(DestinationTable& table) {
  Destination settings;
  settings.build = [](const DestinationRequest& request) -> QWidget* {
    return new BusinessSettingsScreen(request.container, request.from);
  };
  table.add(routes::business_tools::kSettings, settings);

  // The introduction of the business features: a premium user goes on from it to the tools,
  // anyone else to the network's premium bot.
  Destination info;
  info.build = [](const DestinationRequest& request) -> QWidget* {
    return new BusinessInfoScreen(request.container, request.from);
  };
  table.add(routes::business::kInfo, info);
}

}  // namespace norvel
