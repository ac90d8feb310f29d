#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the business tools' home and the introduction the settings home's business row opens
// (routes::business::Info).
void addBusinessToolsDestinations(DestinationTable& table);

}  // namespace norvel
