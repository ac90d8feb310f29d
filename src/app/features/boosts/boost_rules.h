#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class Strings;

// The decisions of the boost, revenue and affiliate screens, apart from their views so that
// they can be checked without a window. No state, no I/O.

// How far a chat is into its level, clamped to 0..1: full at the top level (no next level).
double boostProgress(const td_api::ChatBoostStatus& status);
// The count under the bar: the boosts alone at the top level, else "boosts / next level".
QString boostCountText(const td_api::ChatBoostStatus& status);

// The slot a boost of `chatId` takes at `now` (Unix seconds). Slots boosting this chat already or
// still cooling down are never taken; a free slot (boosting no chat) is taken before one that
// boosts another chat, which would move that chat's boost here. Nothing when no slot is usable.
struct BoostSlotChoice {
  std::int64_t slotId = 0;
  // The chat that loses its boost to this one; 0 for a free slot.
  std::int64_t takenFromChatId = 0;
};
std::optional<BoostSlotChoice> chooseBoostSlot(const std::vector<std::shared_ptr<const td_api::ChatBoostSlot>>& slots,
                                               std::int64_t chatId, std::int64_t now);

// The stars a giveaway of `prize` hands out: its star count for a star prize, else 0.
std::int64_t giveawayStarCount(const td_api::GiveawayPrize* prize);
// The prize as the giveaway card words it: "giveaway_prize_premium" for premium months, the
// stars and " ⭐" for stars, else the empty text.
QString giveawayPrizeText(const td_api::GiveawayPrize* prize, const Strings& strings);

// A star amount of the revenue page: whole stars, and hundredths only when they are not a whole
// star (12.995 stars read "13 ⭐", 0.007 stars "0.01 ⭐"); a negative amount keeps its sign.
QString revenueStarText(std::int64_t stars, std::int64_t nanostars);
QString revenueStarText(const td_api::StarAmount* amount);

// The commission and term of an affiliate program: the per-mille rate as a percentage with one
// decimal, "% · ", then the months, or "affiliate_forever" for a program without an end.
QString affiliateCommission(const td_api::AffiliateProgramParameters* parameters, const Strings& strings);

// A whole number typed into a prompt, or nothing for anything else (a blank, letters, a
// fraction, a number too large for 64 bits).
std::optional<std::int64_t> wholeNumber(const QString& text);

// Loads of a screen that may overlap: each load takes a ticket, and only the answers of the
// newest ticket are applied, so an older load that answers last cannot put back older data.
class LoadTickets {
 public:
  std::uint64_t next() { return ++issued_; }
  bool isNewest(std::uint64_t ticket) const { return ticket == issued_; }

 private:
  std::uint64_t issued_ = 0;
};

}  // namespace norvel
