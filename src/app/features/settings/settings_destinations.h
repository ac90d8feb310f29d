#pragma once

#include "app/widgets/destinations.h"

namespace norvel {

class DestinationTable;

// Registers the settings home, the passcode, file guard, link safety, auto-delete and
// notification pages in `table`.
void addSettingsDestinations(DestinationTable& table);

}  // namespace norvel
