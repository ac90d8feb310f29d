/*
 * Fills the destination table with the pages for a profile's photos, the groups in common and a
 * user's audios. The last two handlers return a new page for the table's caller to place, while
 * the photos handler is a task that pushes its page itself.
 */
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
  // The photos cover the whole window, above the wide home's panes: pushed on the root navigator.
  table.add<routes::profile::Photos>([](RouteRequest<routes::profile::Photos> request) -> QCoro::Task<void> {
    // Without a scope or a root navigator the request ends and no page is made. The push is
    // spawned, not awaited, so this task ends without waiting for it.
    AppScope* scope = AppScope::of(request.from);
    if (scope != nullptr && scope->rootNavigator() != nullptr) {
      auto* page = new ProfilePhotosScreen(request.container, request.route.user, request.route.chat);
      spawn(scope->rootNavigator()->push(page), "profile photos");
    }
    co_return;
  });
  table.add<routes::profile::CommonGroups>([](const RouteRequest<routes::profile::CommonGroups>& request) -> QWidget* {
    return new CommonGroupsScreen(request.container, request.from, request.route.user);
  });
  table.add<routes::profile::Audios>([](const RouteRequest<routes::profile::Audios>& request) -> QWidget* {
    return new ProfileAudiosScreen(request.container, request.from, request.route.user);
  });
}

}  // namespace norvel
