#pragma once

namespace norvel {

class DestinationTable;

// Registers what the home and the settings home open of these services: the terms-of-service
// watcher above the main chat list and the question to the support chat.
void addServiceDestinations(DestinationTable& table);

}  // namespace norvel
