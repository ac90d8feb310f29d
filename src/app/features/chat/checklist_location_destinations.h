#pragma once

namespace norvel {

class DestinationTable;

// The checklist editor (chat_destination::checklistCreator, message_tools.h) and the location
// picker (chat_destination::locationPicker, location_picker.h), as pages on the navigator of
// the view that opens them.
void addChecklistLocationDestinations(DestinationTable& table);

}  // namespace norvel
