#include "app/features/profile/profile_destinations.h"

#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/own_profile_destinations.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addProfileDestinations(DestinationTable& table) {
  Destination profile;
  profile.build = [](const DestinationRequest& request) -> QWidget* {
    const std::int64_t chatId = request.params.value(QStringLiteral("chat_id")).toLongLong();
    return new ChatInfoScreen(request.container, request.from, ChatId(chatId));
  };
  table.add<routes::profile::ChatInfo>(profile);
  table.add<routes::home::ChatInfo>(std::move(profile));
  addOwnProfileDestinations(table);
  addProfileMediaDestinations(table);
}

}  // namespace norvel
