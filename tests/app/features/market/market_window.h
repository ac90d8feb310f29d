#pragma once

#include "app/features/market/market_destinations.h"
#include "business_window.h"

namespace norvel::testing {

// The marketplace's test window with the market's pages registered over the business ones.
inline BusinessWindowOptions marketOptions(BusinessWindowOptions options = {}) {
  options.moreDestinations = [](DestinationTable& table) { addMarketDestinations(table); };
  return options;
}

}  // namespace norvel::testing
