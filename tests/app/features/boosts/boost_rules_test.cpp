/*
 * Checks the rules for boosts, star amounts, affiliate rates, number input and giveaways by
 * calling them directly, with no window and no TDLib answers. Most tests walk a table of inputs
 * and expected results, and SCOPED_TRACE names the row that failed. Times and strings are passed
 * in, so the results do not hang on the clock or on the user's language.
 */
#include "app/features/boosts/boost_rules.h"

#include "app/l10n/strings.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvel::testing {
namespace {

// The level is fixed because neither expected value varies with it. A `next` of 0 means there is
// no higher level.
td_api::ChatBoostStatus status(std::int64_t boosts, std::int64_t current, std::int64_t next) {
  td_api::ChatBoostStatus s;
  s.level = 3;
  s.boostCount = boosts;
  s.currentLevelBoostCount = current;
  s.nextLevelBoostCount = next;
  return s;
}

// The bar's fill and the count under it; the top level (no next level) is full with the count alone.
TEST(BoostRules, ProgressAndCount) {
  struct Case {
    std::int64_t boosts, current, next;
    double progress;
    const char* count;
  };
  // The fill is the part of the way from this level to the next: (15 - 10) / (20 - 10) = 0.5. It
  // is kept within 0 and 1, so 25 boosts give 1.0 instead of 1.5, and 5 give 0.0 instead of -0.5.
  // The count beside it is not limited. In the last row both levels ask for 7, which leaves no
  // distance to divide by, and the bar is full.
  for (const Case& c : std::vector<Case>{{15, 10, 20, 0.5, "15 / 20"},
                                         {10, 10, 20, 0.0, "10 / 20"},
                                         {42, 40, 0, 1.0, "42"},
                                         {25, 10, 20, 1.0, "25 / 20"},  // more than the level asks
                                         {5, 10, 20, 0.0, "5 / 20"},    // expired boosts below the level
                                         {7, 7, 7, 1.0, "7 / 7"}}) {
    SCOPED_TRACE(c.count);
    const td_api::ChatBoostStatus s = status(c.boosts, c.current, c.next);
    EXPECT_DOUBLE_EQ(boostProgress(s), c.progress);
    EXPECT_EQ(boostCountText(s), QString::fromLatin1(c.count));
  }
}

// A `boosted` of 0 marks a free slot, and the default cooldown of 0 lies in the past, so such a
// slot can be used at once.
std::shared_ptr<const td_api::ChatBoostSlot> slot(std::int64_t id, std::int64_t boosted, std::int64_t cooldown = 0) {
  auto s = std::make_shared<td_api::ChatBoostSlot>();
  s->slotId = id;
  s->currentlyBoostedChatId = boosted;
  s->cooldownUntilDate = cooldown;
  return s;
}

// A free slot comes before one that would move another chat's boost; slots on this chat or still
// cooling down are never taken.
TEST(BoostRules, TheSlotABoostTakes) {
  constexpr std::int64_t kThis = -100;
  constexpr std::int64_t kOther = -200;
  constexpr std::int64_t kNow = 1'000'000;
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<const td_api::ChatBoostSlot>> slots;
    std::optional<std::int64_t> slotId;
    std::int64_t takenFrom;
  };
  // The first row lists the free slot second, so taking the first usable slot would wrongly give 1
  // instead of 2. The cooldown rows fix the boundary: a slot is still cooling at kNow + 1 but
  // usable when its date is exactly kNow. `takenFrom` is 0 when no other chat loses a boost.
  const std::vector<Case> cases{
      {"free after one on another chat", {slot(1, kOther), slot(2, 0)}, 2, 0},
      {"two free: the first", {slot(3, 0), slot(4, 0)}, 3, 0},
      {"only another chat's", {slot(5, kThis), slot(6, kOther)}, 6, kOther},
      {"cooling down skipped", {slot(7, 0, kNow + 1), slot(8, kOther, kNow)}, 8, kOther},
      {"all on this chat or cooling", {slot(9, kThis), slot(10, 0, kNow + 60)}, std::nullopt, 0},
      {"none", {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto choice = chooseBoostSlot(c.slots, kThis, kNow);
    ASSERT_EQ(choice.has_value(), c.slotId.has_value());
    // Both sides are empty here, as the assertion above has shown, so there is no slot to read.
    if (!choice) continue;
    EXPECT_EQ(choice->slotId, *c.slotId);
    EXPECT_EQ(choice->takenFromChatId, c.takenFrom);
  }
}

// Hundredths only when they are not a whole star; the sign stays on amounts below one star.
TEST(BoostRules, RevenueStarAmounts) {
  struct Case {
    std::int64_t stars, nanos;
    const char* text;
  };
  // Nanos are billionths of a star, rounded to hundredths before the text is chosen: 0.007 becomes
  // 0.01, 0.004 becomes 0, and 12.995 becomes 13 and so loses its decimals. For -0.05 the star
  // part is 0 and cannot carry a sign, so the minus has to come from the nanos.
  for (const Case& c : std::vector<Case>{{0, 7'000'000, "0.01 \u2B50"},
                                         {12, 995'000'000, "13 \u2B50"},
                                         {12, 50'000'000, "12.05 \u2B50"},
                                         {12, 0, "12 \u2B50"},
                                         {0, 0, "0 \u2B50"},
                                         {0, -50'000'000, "-0.05 \u2B50"},
                                         {-12, -995'000'000, "-13 \u2B50"},
                                         {0, 4'000'000, "0 \u2B50"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(revenueStarText(c.stars, c.nanos), QString::fromUtf8(c.text));
  }
  // A missing amount reads as zero stars.
  EXPECT_EQ(revenueStarText(nullptr), QString::fromUtf8("0 \u2B50"));
}

// Per mille is shown as percent with one decimal, even when that is zero: 1000 gives 100.0%. The
// terms are looked up by key, so a new wording does not break the test.
TEST(BoostRules, AffiliateCommission) {
  const Strings en(QStringLiteral("en"));
  struct Case {
    std::int64_t perMille, months;
    QString text;
  };
  for (const Case& c : std::vector<Case>{
           {5, 0, QStringLiteral("0.5% \u00B7 ") + en.t(u"affiliate_forever")},
           {150, 6,
            QStringLiteral("15.0% \u00B7 ") + en.t(u"premium_months", {{QStringLiteral("n"), QStringLiteral("6")}})},
           {1000, 0, QStringLiteral("100.0% \u00B7 ") + en.t(u"affiliate_forever")}}) {
    SCOPED_TRACE(c.text.toStdString());
    td_api::AffiliateProgramParameters parameters;
    parameters.commissionPerMille = c.perMille;
    parameters.monthCount = c.months;
    EXPECT_EQ(affiliateCommission(&parameters, en), c.text);
  }
}

// Blanks around the number and a minus sign are accepted, but the whole text must be the number,
// so "12abc" gives nothing instead of 12. A value too large for 64 bits gives nothing as well.
// Zero is a real result, distinct from no number.
TEST(BoostRules, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  for (const Case& c : std::vector<Case>{{"42", 42},
                                         {" 7 ", 7},
                                         {"0", 0},
                                         {"-5", -5},
                                         {"", std::nullopt},
                                         {"1.5", std::nullopt},
                                         {"abc", std::nullopt},
                                         {"12abc", std::nullopt},
                                         {"99999999999999999999", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumber(QString::fromLatin1(c.text)), c.value);
  }
}

// A star prize hands out its stars; any other prize none.
TEST(BoostRules, GiveawayStars) {
  td_api::GiveawayPrizeStars stars;
  stars.starCount = 500;
  td_api::GiveawayPrizePremium premium;
  // Not zero, so that months mistaken for stars would show up in the result.
  premium.monthCount = 3;
  EXPECT_EQ(giveawayStarCount(&stars), 500);
  EXPECT_EQ(giveawayStarCount(&premium), 0);
  EXPECT_EQ(giveawayStarCount(nullptr), 0);
}

// Only the newest of overlapping loads is applied.
TEST(BoostRules, LoadTickets) {
  LoadTickets loads;
  // Both tickets are drawn before either is checked: drawing the second is what makes the first
  // outdated, whether or not its load has ended.
  const auto first = loads.next();
  const auto second = loads.next();
  EXPECT_FALSE(loads.isNewest(first));
  EXPECT_TRUE(loads.isNewest(second));
}

}  // namespace
}  // namespace norvel::testing
