#include "app/core/async/task_helpers.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/profile_destinations.h"
#include "app/features/profile/profile_media.h"
#include "app/features/profile/profile_members.h"
#include "app/features/profile/profile_photos_screen.h"
#include "app/routes/profile.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"

namespace norvel {

void addProfileMediaDestinations(DestinationTable& table) {
  const auto idOf = [](const DestinationRequest& request, const char* name) {
    return request.params.value(QString::fromLatin1(name)).toLongLong();
  };
  // The photos cover the whole window, above the wide home's panes: pushed on the root navigator.
  Destination photos;
  photos.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    AppScope* scope = AppScope::of(request.from);
    if (scope != nullptr && scope->rootNavigator() != nullptr) {
      auto* page = new ProfilePhotosScreen(request.container,
                                           UserId(request.params.value(QStringLiteral("user_id")).toLongLong()),
                                           ChatId(request.params.value(QStringLiteral("chat_id")).toLongLong()));
      spawn(scope->rootNavigator()->push(page), "profile photos");
    }
    co_return std::nullopt;
  };
  table.add<routes::profile::Photos>(std::move(photos));
  Destination common;
  common.build = [idOf](const DestinationRequest& request) -> QWidget* {
    return new CommonGroupsScreen(request.container, request.from, UserId(idOf(request, "user_id")));
  };
  table.add<routes::profile::CommonGroups>(std::move(common));
  Destination audios;
  audios.build = [idOf](const DestinationRequest& request) -> QWidget* {
    return new ProfileAudiosScreen(request.container, request.from, UserId(idOf(request, "user_id")));
  };
  table.add<routes::profile::Audios>(std::move(audios));
}

}  // namespace norvel
