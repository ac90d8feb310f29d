#pragma once

#include "app/widgets/destinations.h"

namespace norvel {

// Registers the marketplace's pages (routes/business.h): the shops of a region, one shop, one
// product, a new advertisement and an advertisement's payment.
void addMarketDestinations(DestinationTable& table);

}  // namespace norvel
