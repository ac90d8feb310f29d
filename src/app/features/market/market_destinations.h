#pragma once

#include "app/widgets/destinations.h"

namespace norvel {

// Adds the marketplace's pages under the names of routes/business.h: the shops of a region,
// one shop, one product, a new advertisement and an advertisement's payment. Registered after
// addBusinessDestinations, whose titled stand-ins it replaces.
void addMarketDestinations(DestinationTable& table);

}  // namespace norvel
