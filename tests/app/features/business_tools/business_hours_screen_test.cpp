/*
 * Exercises the opening hours editor from the user's side: it opens the page with stored hours or
 * with none, flips switches and day chips, saves or leaves, and checks the request that results.
 * Times are minutes counted from Monday midnight, so a week runs from 0 to 10080 and a Sunday
 * night has to be split across its end. Saving edited hours first needs the list of time zones,
 * whereas removing the hours does not. A successful save closes the page, while a failed one
 * leaves it open with its choices.
 */
#include "app/features/business_tools/business_hours_screen.h"

#include "app/widgets/app_bar.h"
#include "app/widgets/settings_row.h"
#include "business_window.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

std::shared_ptr<const td_api::BusinessOpeningHours> fixtureHours(BusinessWindow& w) {
  return td_api::BusinessOpeningHours::fromJson(w.business->businessInfo()["opening_hours"]);
}

// The request nests two fields of the same name: the outer object carries the zone and the list of
// intervals sits in its own opening_hours. Callers pass the outer object, and the order of
// intervals is kept so it can be compared too.
std::vector<std::pair<std::int64_t, std::int64_t>> sentIntervals(const si::Json& hours) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const si::Json& i : hours["opening_hours"])
    out.emplace_back(i["start_minute"].get<std::int64_t>(), i["end_minute"].get<std::int64_t>());
  return out;
}

TEST(BusinessHoursScreen, OpensOnTheFirstRangeWithTheSundayNightAsOneDay) {
  BusinessWindow w;
  auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
  EXPECT_TRUE(page->enabledRow()->isOn());
  std::vector<bool> chosen;
  for (QAbstractButton* chip : page->dayChips()) chosen.push_back(chip->isChecked());
  // Chips run from Monday to Sunday, so only index 5, Saturday, is off. The piece of Sunday night
  // that falls on Monday morning does not count as an extra day of its own.
  EXPECT_EQ(chosen, (std::vector<bool>{true, true, true, true, true, false, true}));
  EXPECT_FALSE(page->allDayRow()->isOn());
  EXPECT_EQ(page->opensRow()->trailingText(), QStringLiteral("09:00"));
  EXPECT_EQ(page->closesRow()->trailingText(), QStringLiteral("18:00"));
}

TEST(BusinessHoursScreen, AnUntouchedSaveSendsTheHoursBackAsTheyWere) {
  BusinessWindow w;
  // The page may be deleted once the save closes it; a QPointer turns null then, where a raw
  // pointer would dangle in the last check.
  QPointer<BusinessHoursScreen> page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
  page->saveButton()->click();
  w.settle();
  const si::Json hours = w.lastSent("setBusinessOpeningHours")["opening_hours"];
  EXPECT_EQ(hours["time_zone_id"], "Asia/Tashkent");
  EXPECT_EQ(sentIntervals(hours), fixtures::BusinessFixture::givenIntervals()) << "the Sunday night survives";
  EXPECT_TRUE(page.isNull() || !isStillShown(page)) << "a successful save closes the page";
}

TEST(BusinessHoursScreen, AnEditedWeekIsSentInTheDevicesZoneSplitAtTheWeeksEnd) {
  BusinessWindow w({.zone = {"Asia/Samarkand", 18000}});
  auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, nullptr));
  page->enabledRow()->click();
  // With no stored hours the editor starts with Monday to Friday chosen, so these clicks switch
  // the five days off and leave Sunday as the only open day.
  for (int day : {0, 1, 2, 3, 4}) page->dayChips()[static_cast<std::size_t>(day)]->click();
  page->dayChips()[6]->click();
  // Sunday starts at minute 8640, so 22:00 is 8640 + 1320 = 9960 and 02:00 the next day is 10200.
  // That is 120 past the week's end at 10080, hence the two ranges 9960-10080 and 0-120.
  page->setTimes(22 * 60, 2 * 60);
  page->saveButton()->click();
  w.settle();
  ASSERT_EQ(w.sent("getTimeZones").size(), 1u);
  const si::Json hours = w.lastSent("setBusinessOpeningHours")["opening_hours"];
  EXPECT_EQ(hours["time_zone_id"], "Asia/Karachi") << "not listed: the first zone of the device's offset";
  EXPECT_EQ(sentIntervals(hours), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 120}, {9960, 10080}}));
}

TEST(BusinessHoursScreen, AChangedTimeReplacesEveryRangeAndKeepsTheListedZone) {
  BusinessWindow w;
  auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
  page->setTimes(10 * 60, 19 * 60);
  page->saveButton()->click();
  w.settle();
  const si::Json hours = w.lastSent("setBusinessOpeningHours")["opening_hours"];
  EXPECT_EQ(hours["time_zone_id"], "Asia/Tashkent");
  const auto got = sentIntervals(hours);
  // Six days are open, and each now has the one edited range, so the separate Sunday night of the
  // stored hours is gone. Sunday becomes 8640 + 600 = 9240 to 8640 + 1140 = 9780.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got.front(), (std::pair<std::int64_t, std::int64_t>{600, 1140}));
  EXPECT_EQ(got.back(), (std::pair<std::int64_t, std::int64_t>{6 * 1440 + 600, 6 * 1440 + 1140}));
}

TEST(BusinessHoursScreen, NoTimeZonesMeansAClearErrorAndNothingSent) {
  BusinessWindow w;
  // An empty list, unlike an error, is a successful answer that still leaves no zone to choose, so
  // the save has to stop by itself.
  StandInAccounts::standIn().handle("getTimeZones", [](int, const si::Json&) -> std::optional<si::Json> {
    return si::Json{{"@type", "timeZones"}, {"time_zones", si::Json::array()}};
  });
  auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, nullptr));
  page->enabledRow()->click();
  page->saveButton()->click();
  w.settle();
  EXPECT_TRUE(w.sent("setBusinessOpeningHours").empty());
  EXPECT_EQ(w.toast(), w.t(u"biz_no_time_zones"));
  EXPECT_TRUE(isStillShown(page));
  EXPECT_TRUE(page->editing().enabled) << "the choices stay for another try";
}

TEST(BusinessHoursScreen, NoDayChosenSendsAnEmptyWeekAndSwitchingOffRemovesTheHours) {
  {
    BusinessWindow w;
    auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, nullptr));
    page->enabledRow()->click();
    // Clearing the five default days gives enabled hours with an empty interval list, which is a
    // different request from the null object that removes the hours in the second block.
    for (int day : {0, 1, 2, 3, 4}) page->dayChips()[static_cast<std::size_t>(day)]->click();
    page->saveButton()->click();
    w.settle();
    EXPECT_TRUE(w.lastSent("setBusinessOpeningHours")["opening_hours"]["opening_hours"].empty());
  }
  {
    BusinessWindow w;
    auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
    page->enabledRow()->click();
    page->saveButton()->click();
    w.settle();
    EXPECT_TRUE(w.lastSent("setBusinessOpeningHours")["opening_hours"].is_null());
    // Removal carries no zone, so the zone list is not even asked for.
    EXPECT_TRUE(w.sent("getTimeZones").empty());
  }
}

TEST(BusinessHoursScreen, AFailedSaveKeepsThePageAndItsChoices) {
  BusinessWindow w;
  StandInAccounts::standIn().handle("setBusinessOpeningHours", [](int, const si::Json&) -> std::optional<si::Json> {
    return si::error(400, "BUSINESS_WORK_HOURS_PERIOD_INVALID");
  });
  auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
  // Saturday is closed in the stored hours, so this click switches it on and makes a real edit
  // that has to survive the refused save.
  page->dayChips()[5]->click();
  page->saveButton()->click();
  w.settle();
  EXPECT_TRUE(isStillShown(page));
  EXPECT_TRUE(page->dayChips()[5]->isChecked());
  EXPECT_TRUE(page->isEdited());
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(BusinessHoursScreen, LeavingWithEditsAsksFirst) {
  BusinessWindow w;
  QPointer<BusinessHoursScreen> page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
  page->appBar()->backButton()->click();
  w.settle();
  EXPECT_FALSE(isStillShown(page)) << "nothing edited: the page just closes";

  page = w.open(new BusinessHoursScreen(*w.container, w.navigator, fixtureHours(w)));
  // One flipped switch is enough to make the page count as edited, so going back now raises a
  // dialog instead of closing.
  page->allDayRow()->click();
  page->appBar()->backButton()->click();
  w.settle();
  ASSERT_NE(w.dialog(), nullptr);
  w.cancelDialog();
  EXPECT_TRUE(isStillShown(page));
  EXPECT_TRUE(page->allDayRow()->isOn());
  // Leaving through the navigator must ask just as the back button does; otherwise this route
  // would drop the edits silently.
  w.navigator->maybePop();  // Escape
  w.settle();
  ASSERT_NE(w.dialog(), nullptr);
  w.confirmDialog();
  EXPECT_FALSE(isStillShown(page));
  EXPECT_TRUE(w.sent("setBusinessOpeningHours").empty());
}

}  // namespace
}  // namespace norvel::testing
