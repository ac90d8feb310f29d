#include "app/features/calls/calls_destinations.h"

#include "app/features/calls/calls_screen.h"
#include "app/features/calls/conference_calls.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/home/home_drawer.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addCallDestinations(DestinationTable& table) {
  table.add(drawer_destination::calls,
            Destination{[](const DestinationRequest& request) -> QWidget* { return new CallsScreen(request.container); },
                        std::nullopt});
  // A joined group call's page; without a session in its parameters, nothing opens.
  table.add(calls_destination::videoChat,
            Destination{[](const DestinationRequest& request) -> QWidget* {
                          const auto session =
                              request.params.value(QStringLiteral("session")).value<std::shared_ptr<calls::GroupCallSession>>();
                          return session ? new VideoChatScreen(request.container, session) : nullptr;
                        },
                        std::nullopt});
}

}  // namespace norvel
