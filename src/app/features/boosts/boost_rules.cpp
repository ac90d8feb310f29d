/*
 * Turns TDLib's boost, giveaway, star and affiliate values into the numbers and texts the screens
 * show, using integer arithmetic for amounts so that rounding is exact. Each function depends on
 * its arguments alone and can be called in any order.
 */
#include "app/features/boosts/boost_rules.h"

#include "app/core/formatters/money_formatters.h"
#include "app/l10n/strings.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

namespace {

constexpr std::int64_t kBillion = 1'000'000'000;

}  // namespace

// The share of the way from this level's count to the next one's: with levels at 10 and 20, 14
// boosts give 0.4. The test on `span` also keeps the division from meeting zero.
double boostProgress(const td_api::ChatBoostStatus& status) {
  const std::int64_t span = status.nextLevelBoostCount - status.currentLevelBoostCount;
  if (span <= 0) return 1.0;
  const double progress =
      static_cast<double>(status.boostCount - status.currentLevelBoostCount) / static_cast<double>(span);
  return std::clamp(progress, 0.0, 1.0);
}

QString boostCountText(const td_api::ChatBoostStatus& status) {
  if (status.nextLevelBoostCount <= 0) return QString::number(status.boostCount);
  return QString::number(status.boostCount) + QStringLiteral(" / ") + QString::number(status.nextLevelBoostCount);
}

std::optional<BoostSlotChoice> chooseBoostSlot(const std::vector<std::shared_ptr<const td_api::ChatBoostSlot>>& slots,
                                               std::int64_t chatId, std::int64_t now) {
  std::optional<BoostSlotChoice> moving;
  for (const auto& slot : slots) {
    // A slot whose cooldown ends exactly at `now` is already usable.
    if (!slot || slot->currentlyBoostedChatId == chatId || slot->cooldownUntilDate > now) continue;
    if (slot->currentlyBoostedChatId == 0) return BoostSlotChoice{slot->slotId, 0};
    // Only the first slot that would be moved is remembered, and the loop goes on because a free
    // slot may still follow.
    if (!moving) moving = BoostSlotChoice{slot->slotId, slot->currentlyBoostedChatId};
  }
  return moving;
}

std::int64_t giveawayStarCount(const td_api::GiveawayPrize* prize) {
  const auto* stars = td_api::as<td_api::GiveawayPrizeStars>(prize);
  return stars != nullptr ? stars->starCount : 0;
}

QString giveawayPrizeText(const td_api::GiveawayPrize* prize, const Strings& strings) {
  if (const auto* premium = td_api::as<td_api::GiveawayPrizePremium>(prize)) {
    return strings.t(u"giveaway_prize_premium", {{QStringLiteral("n"), QString::number(premium->monthCount)}});
  }
  if (const auto* stars = td_api::as<td_api::GiveawayPrizeStars>(prize)) {
    return QString::number(stars->starCount) + QStringLiteral(" \u2B50");
  }
  return {};
}

QString revenueStarText(std::int64_t stars, std::int64_t nanostars) {
  // The product needs 128 bits: a billion nanostars per star overflows 64 bits from about 9.2
  // billion stars. The magnitude is rounded half up to hundredths, so 12.995 gives 1300 and is
  // written as 13, and -12.995 as -13. An amount such as 12.34 gives 1234 and goes to formatStars
  // with its nanostars intact.
  if (nanostars == 0) return formatStars(stars, 0);
  // TDLib gives both parts the same sign.
  const __int128 total = static_cast<__int128>(stars) * kBillion + nanostars;
  const unsigned __int128 magnitude =
      total < 0 ? static_cast<unsigned __int128>(-total) : static_cast<unsigned __int128>(total);
  const unsigned __int128 hundredths = (magnitude + kBillion / 200) / (kBillion / 100);
  if (hundredths % 100 != 0) return formatStars(stars, nanostars);
  // Hundredths that round up to a whole star are that star, written as whole stars.
  const auto whole = static_cast<std::int64_t>(hundredths / 100);
  return formatStars(total < 0 ? -whole : whole, 0);
}

QString revenueStarText(const td_api::StarAmount* amount) {
  return amount != nullptr ? revenueStarText(amount->starCount, amount->nanostarCount) : revenueStarText(0, 0);
}

QString affiliateCommission(const td_api::AffiliateProgramParameters* parameters, const Strings& strings) {
  const std::int64_t perMille = parameters != nullptr ? parameters->commissionPerMille : 0;
  const std::int64_t months = parameters != nullptr ? parameters->monthCount : 0;
  // The sign is split off first because integer division would lose it: -5 per mille has a whole
  // part of 0 but must read "-0.5". A rate of 125 gives "12.5".
  const std::int64_t magnitude = perMille < 0 ? -perMille : perMille;
  QString rate = QString::number(magnitude / 10) + u'.' + QString::number(magnitude % 10);
  if (perMille < 0) rate.prepend(u'-');
  const QString term = months != 0 ? strings.t(u"premium_months", {{QStringLiteral("n"), QString::number(months)}})
                                   : strings.t(u"affiliate_forever");
  return rate + QStringLiteral("% \u00B7 ") + term;
}

std::optional<std::int64_t> wholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  // A failed conversion also returns 0, so only `ok` tells it from a typed "0".
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace norvel
