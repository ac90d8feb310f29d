#include "app/features/profile/profile_destinations.h"

#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/own_profile_destinations.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addProfileDestinations(DestinationTable& table) {
  // The same profile page under the profile's route and the home's.
  const auto profile = [](const auto& request) -> QWidget* {
    return new ChatInfoScreen(request.container, request.from, request.route.chat);
  };
  table.add<routes::profile::ChatInfo>(profile);
  table.add<routes::home::ChatInfo>(profile);
  addOwnProfileDestinations(table);
  addProfileMediaDestinations(table);
}

}  // namespace norvel
