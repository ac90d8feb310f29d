#include "app/features/gifts/gift_destinations.h"

#include "app/features/gifts/my_gifts_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addGiftDestinations(DestinationTable& table) {
  table.add(home_destination::myGifts, {[](const DestinationRequest& request) -> QWidget* {
                                          return new MyGiftsScreen(request.container, request.from);
                                        },
                                        std::nullopt});
  table.add(gift_destination::craft, titledPage(QStringLiteral("gift_craft")));
}

}  // namespace norvel
