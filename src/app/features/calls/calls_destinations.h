#pragma once

namespace norvel {

class DestinationTable;

// The calls history behind the home drawer's "calls" row.
void addCallDestinations(DestinationTable& table);

}  // namespace norvel
