/*
 * Registers with the destination table how the checklist and location picker routes become pages:
 * each entry is a function that makes a new screen from the route's request.
 */
#include "app/features/chat/checklist_location_destinations.h"

#include "app/features/chat/checklist_creator.h"
#include "app/features/chat/location_picker.h"
#include "app/features/chat/message_tools.h"
#include "app/routes/chat.h"
#include "app/routes/composer.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"


namespace norvel {

void addChecklistLocationDestinations(DestinationTable& table) {
  // The checklist may be null, in which case the screen starts a new one.
  table.add<routes::composer::ChecklistCreator>(
      [](const RouteRequest<routes::composer::ChecklistCreator>& request) -> QWidget* {
        return new ChecklistCreatorScreen(request.route.checklist);
      });
  table.add<routes::chat::LocationPicker>([](const RouteRequest<routes::chat::LocationPicker>& request) -> QWidget* {
    return new LocationPickerScreen(request.container, request.route.chat.value());
  });
}

}  // namespace norvel
