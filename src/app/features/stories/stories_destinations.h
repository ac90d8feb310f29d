#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The stories bar above the main chat list and the stack in the home's app bar, in place of the
// home's empty boxes of those names.
void addStoryDestinations(DestinationTable& table);

}  // namespace norvel
