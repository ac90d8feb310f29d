#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <memory>

// The gift screens (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::gifts {

// A flow that picks a contact and opens the gift picker.
struct Send {
  static constexpr char kName[] = "gifts.send";
};
// The own gifts.
struct Mine {
  static constexpr char kName[] = "gifts.mine";
};
// The crafting of a regular gift.
struct Craft {
  static constexpr char kName[] = "gifts.craft";
  std::int64_t regularGiftId = 0;
};
// The resale market of a gift.
struct Resale {
  static constexpr char kName[] = "gifts.resale";
  std::int64_t giftId = 0;
};
// The auction of `gift` for the receiver `userId`.
struct Auction {
  static constexpr char kName[] = "gifts.auction";
  std::shared_ptr<const td_api::Gift> gift;
  std::int64_t userId = 0;
};

}  // namespace norvel::routes::gifts
