#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the owner's shop screen, the shop editor, the product editor and the warehouse
// (routes/business.h).
void addOwnerShopDestinations(DestinationTable& table);

}  // namespace norvel
