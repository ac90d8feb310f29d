#include "app/features/profile/profile_destinations.h"

#include "app/features/home/home_destinations.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/own_profile_destinations.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addProfileDestinations(DestinationTable& table) {
  Destination profile;
  profile.build = [](const DestinationRequest& request) -> QWidget* {
    const std::int64_t chatId = request.params.value(QStringLiteral("chat_id")).toLongLong();
    return new ChatInfoScreen(request.container, request.from, chatId);
  };
  table.add(profile_destination::chatInfo, profile);
  table.add(home_destination::chatInfo, std::move(profile));
  addOwnProfileDestinations(table);
  addProfileMediaDestinations(table);
}

}  // namespace norvel
