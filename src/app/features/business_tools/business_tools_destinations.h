#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The business tools, opened by name (widgets/destinations.h).
namespace business_tools_destination {
// The home of the business tools; no parameters.
inline const QString settings = QStringLiteral("business_tools.settings");
}  // namespace business_tools_destination

// Registers the business tools' home and the introduction the settings home's business row opens
// (home_destination::businessInfo, replacing its placeholder). Called after addHomeDestinations.
void addBusinessToolsDestinations(DestinationTable& table);

}  // namespace norvel
