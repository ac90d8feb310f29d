#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the business tools' home and the introduction the settings home's business row opens
// (routes::business::kInfo, replacing its placeholder). Called after addHomeDestinations.
void addBusinessToolsDestinations(DestinationTable& table);

}  // namespace norvel
