/*
 * Checks the rules the gift screens rely on, without a window or a running TDLib: a gift's label
 * and sticker, its menu keys, the ids that stay pinned, how a typed price is read, what an upgrade
 * costs and who owns an upgraded gift. A test describes a gift as a fixture shape, has it built as
 * JSON and decoded into the td_api type, then compares what the rule returns. The current time and
 * the user's id are passed in as plain numbers, so the tests share no state and may run in any
 * order.
 */
#include "app/features/gifts/gift_rules.h"

#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "fixtures/gift_fixture.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
namespace gj = fixtures::gift_json;
using si::Json;

// Goes through JSON instead of filling the object by hand, so a case states just the fields it is
// about and the shape's defaults supply the rest.
std::shared_ptr<const td_api::ReceivedGift> decode(const gj::ReceivedShape& shape) {
  auto gift = td_api::ReceivedGift::fromJson(gj::receivedGift(shape));
  EXPECT_TRUE(gift) << "the fixture's gift decodes";
  return gift;
}

// The name joins title and number with a dash, so the defaults give "Star-12". The label expected
// below is "Star #12", which a label copied from the name would not match.
Json upgraded(const std::string& title = "Star", std::int64_t number = 12) {
  return gj::sentUpgraded(
      gj::upgradedGift({.name = title + "-" + std::to_string(number), .title = title, .number = number}));
}

TEST(GiftLabel, NamesEachKindOfGift) {
  EXPECT_EQ(giftLabel(*decode({.gift = gj::sentRegular(gj::regularGift({.stars = 25}))})), QStringLiteral("25 ⭐"));
  EXPECT_EQ(giftLabel(*decode({.gift = upgraded("Star", 12)})), QStringLiteral("Star #12"));
  // A kind the screens do not know: no label, and the generic icon in a row.
  const td_api::ReceivedGift unknown;
  EXPECT_TRUE(giftLabel(unknown).isEmpty());
  EXPECT_EQ(giftRowSticker(unknown), nullptr);
  const auto star = decode({.gift = upgraded()});
  ASSERT_NE(giftRowSticker(*star), nullptr) << "an upgraded gift shows its model";
  EXPECT_EQ(regularGiftSticker(*star), nullptr) << "the grid draws it as the generic icon";
}

// Whole vectors are compared, so an extra key or a changed order fails as well as a missing one.
// The last case sets no sell price and still expects "resale", while the regular gift with one
// gets "sell".
TEST(GiftMenu, OffersWhatTheGiftAllows) {
  struct Case {
    const char* what;
    gj::ReceivedShape shape;
    std::vector<QString> keys;
  };
  const std::vector<Case> cases = {
      {"a plain shown gift", {}, {"save", "pin", "more"}},
      {"a hidden gift cannot be pinned", {.saved = false}, {"save", "more"}},
      {"everything a regular gift can do",
       {.canUpgrade = true, .canTransfer = true, .sell = 21},
       {"save", "pin", "upgrade", "transfer", "sell", "more"}},
      {"an upgraded gift can be put up for resale",
       {.gift = upgraded(), .canTransfer = true},
       {"save", "pin", "transfer", "resale", "more"}},
  };
  for (const Case& c : cases) EXPECT_EQ(giftMenuKeys(*decode(c.shape)), c.keys) << c.what;
}

// The export date is inclusive: a date equal to `now` offers the export, one second later does
// not. A date of 0 means none and needs its own check, since 0 also lies before `now`. The craft
// key carries the regular gift's id, as in "craft:42", and appears only when the variant count is
// above zero.
TEST(GiftMore, ExportOnlyFromItsDateAndCraftOnlyWithVariants) {
  constexpr std::int64_t now = 1'700'000'000;
  struct Case {
    const char* what;
    gj::ReceivedShape shape;
    std::vector<QString> keys;
  };
  const std::vector<Case> cases = {
      {"export date reached", {.gift = upgraded(), .exportDate = now}, {"details", "collections", "export"}},
      {"export date ahead", {.gift = upgraded(), .exportDate = now + 1}, {"details", "collections"}},
      {"no export date", {.gift = upgraded(), .exportDate = 0}, {"details", "collections"}},
      {"dropping the details costs stars", {.gift = upgraded(), .drop = 50}, {"details", "collections", "drop"}},
      {"a regular gift with variants",
       {.gift = gj::sentRegular(gj::regularGift({.id = 42, .variants = 3}))},
       {"collections", "craft:42"}},
      {"a regular gift without variants",
       {.gift = gj::sentRegular(gj::regularGift({.id = 42, .variants = 0}))},
       {"collections"}},
  };
  for (const Case& c : cases) EXPECT_EQ(giftMoreKeys(*decode(c.shape), now), c.keys) << c.what;
}

// The result is the complete new list of pinned ids, not a change to apply. From a and b pinned,
// toggling d gives d, a, b and toggling a gives b; c is never pinned, so it never appears.
TEST(PinnedGifts, PinPutsTheGiftFirstAndUnpinKeepsTheOthersInOrder) {
  const std::vector<std::shared_ptr<const td_api::ReceivedGift>> list = {decode({.id = "a", .pinned = true}),
                                                                         decode({.id = "b", .pinned = true}),
                                                                         decode({.id = "c"}), decode({.id = "d"})};
  using Ids = std::vector<std::string>;
  EXPECT_EQ(pinnedAfterToggle(list, *list[3]), (Ids{"d", "a", "b"})) << "pinned with others pinned";
  EXPECT_EQ(pinnedAfterToggle(list, *list[0]), (Ids{"b"})) << "unpinned: the others stay";
  const std::vector<std::shared_ptr<const td_api::ReceivedGift>> one = {decode({.id = "a", .pinned = true}),
                                                                        decode({.id = "c"})};
  EXPECT_EQ(pinnedAfterToggle(one, *one[0]), Ids{}) << "the only pinned gift unpinned";
}

// Blanks around the text are ignored, but a sign is refused even in "+5". The twenty-digit entry
// exceeds what 64 bits hold and must come out as invalid, not as a wrapped or capped price.
TEST(ResaleEntry, OnlyEmptyOrZeroTakesTheGiftOffSale) {
  using K = ResaleEntry::Kind;
  const std::vector<std::pair<QString, ResaleEntry>> cases = {
      {"", {K::OffSale, 0}},      {"  ", {K::OffSale, 0}},
      {"0", {K::OffSale, 0}},     {"150", {K::Price, 150}},
      {" 150 ", {K::Price, 150}}, {"abc", {K::Invalid, 0}},
      {"-3", {K::Invalid, 0}},    {"+5", {K::Invalid, 0}},
      {"1.5", {K::Invalid, 0}},   {"99999999999999999999", {K::Invalid, 0}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readResaleEntry(text), expected) << text.toStdString();
  // Here zero is refused like a negative number or a word, while readResaleEntry gives it a
  // meaning of its own.
  EXPECT_FALSE(readStarAmount("0"));
  EXPECT_FALSE(readStarAmount("-3"));
  EXPECT_FALSE(readStarAmount("ten"));
  EXPECT_EQ(readStarAmount("10"), 10);
}

// An upgraded gift costs 0 because there is nothing left to upgrade. starPriceText then replaces 0
// with the word its caller passes, so a price of zero stars is not printed as a number.
TEST(UpgradePrice, APrepaidUpgradeIsFree) {
  const Json regular = gj::sentRegular(gj::regularGift({.upgradeStars = 300}));
  EXPECT_EQ(upgradePrice(*decode({.gift = regular, .prepaid = 0})), 300);
  EXPECT_EQ(upgradePrice(*decode({.gift = regular, .prepaid = 1})), 0);
  EXPECT_EQ(upgradePrice(*decode({.gift = upgraded()})), 0);
  EXPECT_EQ(starPriceText(0, "free"), "free");
  EXPECT_EQ(starPriceText(25, "free"), QStringLiteral("25 ⭐"));
}

TEST(OwnUpgradedGift, OnlyTheUserThemselvesOwnsIt) {
  const auto gift = [](Json owner) {
    return td_api::UpgradedGift::fromJson(gj::upgradedGift({.owner = std::move(owner)}));
  };
  EXPECT_TRUE(isOwnUpgradedGift(*gift(si::messageSenderUser(1)), 1));
  EXPECT_FALSE(isOwnUpgradedGift(*gift(si::messageSenderUser(2)), 1));
  EXPECT_FALSE(isOwnUpgradedGift(*gift(si::messageSenderChat(-100500)), 1)) << "a chat the user runs is not the user";
  EXPECT_FALSE(isOwnUpgradedGift(*gift(nullptr), 1));
  // Both ids are 0 here, so comparing them alone would claim the gift; an id of 0 must not count
  // as a user.
  EXPECT_FALSE(isOwnUpgradedGift(*gift(si::messageSenderUser(0)), 0)) << "before TDLib said who the user is";
}

}  // namespace
}  // namespace norvel::testing
