/*
 * Decides from a received gift and from typed text alone which menu keys a gift offers, which
 * gifts are pinned after a toggle and what a star amount means. The functions keep no state and
 * touch no widget. The keys are plain strings that the gift screen turns into rows and later
 * compares to run the chosen action, so a key changed here must change there too.
 */
#include "app/features/gifts/gift_rules.h"

#include "app/features/gifts/gift_labels.h"
#include "tdlib_ex/td_api.h"

#include <limits>

namespace norvel {

std::vector<QString> giftMenuKeys(const td_api::ReceivedGift& gift) {
  std::vector<QString> keys{QStringLiteral("save")};
  if (gift.isSaved) keys.emplace_back(QStringLiteral("pin"));
  if (gift.canBeUpgraded) keys.emplace_back(QStringLiteral("upgrade"));
  if (gift.canBeTransferred) keys.emplace_back(QStringLiteral("transfer"));
  if (upgradedGiftOf(gift) != nullptr) keys.emplace_back(QStringLiteral("resale"));
  if (gift.sellStarCount > 0) keys.emplace_back(QStringLiteral("sell"));
  keys.emplace_back(QStringLiteral("more"));
  return keys;
}

std::vector<QString> giftMoreKeys(const td_api::ReceivedGift& gift, std::int64_t now) {
  std::vector<QString> keys;
  const bool upgraded = upgradedGiftOf(gift) != nullptr;
  if (upgraded) keys.emplace_back(QStringLiteral("details"));
  keys.emplace_back(QStringLiteral("collections"));
  if (gift.dropOriginalDetailsStarCount > 0) keys.emplace_back(QStringLiteral("drop"));
  // An export date of 0 stands for none and is tested first, since any time would count as past
  // it.
  if (upgraded && gift.exportDate != 0 && now >= gift.exportDate) keys.emplace_back(QStringLiteral("export"));
  if (const td_api::Gift* regular = regularGiftOf(gift); regular != nullptr && regular->upgradeVariantCount > 0) {
    // The id travels inside the key: gift 57 gives "craft:57", and giftMoreActions reads the
    // number back from behind the colon.
    keys.push_back(QStringLiteral("craft:") + QString::number(regular->id));
  }
  return keys;
}

std::vector<std::string> pinnedAfterToggle(const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& loaded,
                                           const td_api::ReceivedGift& gift) {
  std::vector<std::string> ids;
  // The state of the list decides, not the copy the menu was opened on: TDLib lists the pinned
  // gifts first, so they are all in the first page.
  bool wasPinned = gift.isPinned;
  for (const auto& each : loaded) {
    if (!each) continue;
    if (each->receivedGiftId == gift.receivedGiftId) {
      wasPinned = each->isPinned;
      continue;
    }
    if (each->isPinned) ids.push_back(each->receivedGiftId);
  }
  // With A and B pinned, toggling B leaves A, while toggling an unpinned C gives C, A, B.
  if (!wasPinned) ids.insert(ids.begin(), gift.receivedGiftId);
  return ids;
}

ResaleEntry readResaleEntry(const QString& text) {
  const QString entry = text.trimmed();
  if (entry.isEmpty()) return {ResaleEntry::Kind::OffSale, 0};
  for (const QChar c : entry) {
    // Testing for ASCII digits first refuses "-5", "1.5" and "1 000"; toLongLong alone would
    // accept a sign.
    if (c < u'0' || c > u'9') return {ResaleEntry::Kind::Invalid, 0};
  }
  bool ok = false;
  const qlonglong stars = entry.toLongLong(&ok);
  // Only digits get this far, so a failure means the number does not fit 64 bits.
  if (!ok) return {ResaleEntry::Kind::Invalid, 0};
  if (stars == 0) return {ResaleEntry::Kind::OffSale, 0};
  return {ResaleEntry::Kind::Price, stars};
}

std::optional<std::int64_t> readStarAmount(const QString& text) {
  const ResaleEntry entry = readResaleEntry(text);
  if (entry.kind != ResaleEntry::Kind::Price) return std::nullopt;
  return entry.stars;
}

QString starPriceText(std::int64_t stars, const QString& freeText) {
  return stars == 0 ? freeText : QString::number(stars) + QStringLiteral(" ⭐");
}

std::int64_t upgradePrice(const td_api::ReceivedGift& gift) {
  const td_api::Gift* regular = regularGiftOf(gift);
  if (regular == nullptr) return 0;
  // A prepaid count of 1 or more makes the upgrade cost 0.
  return gift.prepaidUpgradeStarCount < 1 ? regular->upgradeStarCount : 0;
}

}  // namespace norvel
