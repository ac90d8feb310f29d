#include "app/features/calls/calls_destinations.h"

#include "app/features/calls/calls_screen.h"
#include "app/features/home/home_drawer.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addCallDestinations(DestinationTable& table) {
  table.add(drawer_destination::calls,
            Destination{[](const DestinationRequest& request) -> QWidget* { return new CallsScreen(request.container); },
                        std::nullopt});
}

}  // namespace norvel
