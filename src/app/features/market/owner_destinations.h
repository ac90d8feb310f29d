#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Puts the owner's shop screen, the shop editor, the product editor and the warehouse in
// place of the titled pages the business home registers. Added after addBusinessDestinations.
void addOwnerShopDestinations(DestinationTable& table);

}  // namespace norvel
