#include "app/features/business_tools/business_tools_destinations.h"

#include "app/features/business_tools/business_info_screen.h"
#include "app/features/business_tools/business_settings_screen.h"
#include "app/routes/business.h"
#include "app/routes/business_tools.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addBusinessToolsDestinations(DestinationTable& table) {
  table.add<routes::business_tools::Settings>(screenPage<BusinessSettingsScreen>());
  // The introduction of the business features: a premium user goes on from it to the tools,
  // anyone else to the network's premium bot.
  table.add<routes::business::Info>(screenPage<BusinessInfoScreen>());
}

}  // namespace norvel
