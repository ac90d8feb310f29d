#include "app/features/chat/checklist_location_destinations.h"

#include "app/features/chat/checklist_creator.h"
#include "app/features/chat/location_picker.h"
#include "app/features/chat/message_tools.h"
#include "app/routes/chat.h"
#include "app/routes/composer.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

#include <QVariant>

namespace norvel {

void addChecklistLocationDestinations(DestinationTable& table) {
  Destination checklist;
  checklist.build = [](const DestinationRequest& request) -> QWidget* {
    auto given = request.params.value(QStringLiteral("checklist")).value<std::shared_ptr<const td_api::Checklist>>();
    return new ChecklistCreatorScreen(std::move(given));
  };
  table.add(routes::composer::kChecklistCreator, std::move(checklist));
  Destination location;
  location.build = [](const DestinationRequest& request) -> QWidget* {
    return new LocationPickerScreen(request.container, request.params.value(QStringLiteral("chat_id")).toLongLong());
  };
  table.add(routes::chat::kLocationPicker, std::move(location));
}

}  // namespace norvel
