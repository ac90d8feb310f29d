#pragma once

namespace norvel {

class DestinationTable;

// The calls history behind the home drawer's "calls" row, and the page of a joined group call.
void addCallDestinations(DestinationTable& table);

}  // namespace norvel
