#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

// What the gift screens decide from a gift alone, apart from any view.

// The keys of the gift menu of an own gift, in order: "save" always, "pin" for a gift shown on
// the profile, "upgrade", "transfer", "resale" for an upgraded gift, "sell" when the network
// pays stars for it, "more" always.
std::vector<QString> giftMenuKeys(const td_api::ReceivedGift& gift);

// The keys of the further actions of a gift at `now` (Unix seconds): "details" for an upgraded
// gift, "collections" always, "drop" when dropping the original details costs something,
// "export" for an upgraded gift from its export date on (never when it has none), and "craft:"
// with the regular gift's id for a regular gift that has upgrade variants.
std::vector<QString> giftMoreKeys(const td_api::ReceivedGift& gift, std::int64_t now);

// The pinned gifts after pinning or unpinning `gift`: every pinned gift of `loaded` in list
// order without it, and, when it was not pinned, its id first.
std::vector<std::string> pinnedAfterToggle(const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& loaded,
                                           const td_api::ReceivedGift& gift);

// The resale price typed by the user. An empty entry or 0 takes the gift off sale; whole
// positive numbers are the price in stars; anything else (letters, a sign, a fraction, a number
// past what a star count holds) is refused, so a slip never takes a listed gift off sale.
struct ResaleEntry {
  enum class Kind { OffSale, Price, Invalid };
  Kind kind = Kind::Invalid;
  std::int64_t stars = 0;
  bool operator==(const ResaleEntry&) const = default;
};
ResaleEntry readResaleEntry(const QString& text);

// A star amount typed by the user: a whole positive number, else nothing.
std::optional<std::int64_t> readStarAmount(const QString& text);

// The price text of an upgrade or a transfer: the stars followed by " ⭐", or `freeText` for 0.
QString starPriceText(std::int64_t stars, const QString& freeText);

// The stars an upgrade of `gift` costs now: nothing when it was prepaid, else the regular gift's
// upgrade price.
std::int64_t upgradePrice(const td_api::ReceivedGift& gift);

}  // namespace norvel
