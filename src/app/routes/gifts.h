#pragma once

// The gift screens. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::gifts {

// A flow that picks a contact and opens the gift picker; no parameters.
inline constexpr char kSend[] = "gifts.send";
// The own gifts; no parameters.
inline constexpr char kMine[] = "gifts.mine";
// The crafting of a regular gift: "regular_gift_id".
inline constexpr char kCraft[] = "gifts.craft";
// The resale market of a gift: "gift_id".
inline constexpr char kResale[] = "gifts.resale";
// The auction of a gift: "gift" (a std::shared_ptr<const td_api::Gift>), "user_id" (the receiver).
inline constexpr char kAuction[] = "gifts.auction";

}  // namespace norvel::routes::gifts
