#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the hub under the profile's "manage" name and the member lists.
void addAdminDestinations(DestinationTable& table);

}  // namespace norvel
