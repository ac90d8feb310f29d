#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/profile_destinations.h"
#include "app/features/profile/profile_media.h"
#include "app/features/profile/profile_members.h"
#include "app/features/profile/profile_photos_screen.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addProfileMediaDestinations(DestinationTable& table) {
  const auto idOf = [](const DestinationRequest& request, const char* name) {
    return request.params.value(QString::fromLatin1(name)).toLongLong();
  };
  Destination photos;
  photos.build = [idOf](const DestinationRequest& request) -> QWidget* {
    return new ProfilePhotosScreen(request.container, idOf(request, "user_id"), idOf(request, "chat_id"));
  };
  table.add(profile_destination::photos, std::move(photos));
  Destination common;
  common.build = [idOf](const DestinationRequest& request) -> QWidget* {
    return new CommonGroupsScreen(request.container, request.from, idOf(request, "user_id"));
  };
  table.add(profile_destination::commonGroups, std::move(common));
  Destination audios;
  audios.build = [idOf](const DestinationRequest& request) -> QWidget* {
    return new ProfileAudiosScreen(request.container, request.from, idOf(request, "user_id"));
  };
  table.add(profile_destination::audios, std::move(audios));
}

}  // namespace norvel
