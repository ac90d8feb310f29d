#include "app/features/admin/admin_destinations.h"

#include "app/features/admin/manage_chat_screen.h"
#include "app/features/admin/members_screen.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addAdminDestinations(DestinationTable& table) {
  Destination hub;
  hub.build = [](const DestinationRequest& request) -> QWidget* {
    return new ManageChatScreen(request.container, request.from,
                                request.params.value(QStringLiteral("chat_id")).toLongLong());
  };
  table.add(profile_destination::manage, std::move(hub));

  Destination members;
  members.build = [](const DestinationRequest& request) -> QWidget* {
    return new MembersScreen(request.container, request.from, request.params.value(QStringLiteral("chat_id")).toLongLong(),
                             request.params.value(QStringLiteral("filter"), QStringLiteral("recent")).toString());
  };
  table.add(admin_destination::members, std::move(members));
}

}  // namespace norvel
