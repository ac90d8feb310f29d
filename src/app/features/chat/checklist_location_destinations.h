#pragma once

namespace norvel {

class DestinationTable;

// The checklist editor (routes::composer::ChecklistCreator, message_tools.h) and the location
// picker (routes::chat::LocationPicker, location_picker.h), as pages on the navigator of
// the view that opens them.
void addChecklistLocationDestinations(DestinationTable& table);

}  // namespace norvel
