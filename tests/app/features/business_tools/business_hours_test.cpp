/*
 * Checks the calculations behind the opening hours without opening a window: building weekly
 * ranges from an editor's choices, normalizing them, reading them back, choosing a zone and
 * writing the short summary. Ranges are minutes from Monday midnight, in order and merged, and
 * what is sent stays within 0 to 10080. Reading joins the two pieces of a Sunday night again, so a
 * joined range may end past 10080. The round-trip test ties both directions together: choices
 * turned into ranges and read back must give the same choices.
 */
#include "app/features/business_tools/business_hours.h"

#include "app/features/business_tools/business_hours_screen.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using Ranges = std::vector<MinuteRange>;
constexpr std::int64_t D = kMinutesPerDay;

// Wraps plain ranges in the API's own types without sorting or checking them, so tests can also
// pass ranges that are out of order or split.
std::shared_ptr<const td_api::BusinessOpeningHours> hoursOf(const Ranges& ranges, std::string zone = "Asia/Tashkent") {
  std::vector<std::shared_ptr<const td_api::BusinessOpeningHoursInterval>> list;
  for (const MinuteRange& r : ranges)
    list.push_back(std::make_shared<td_api::BusinessOpeningHoursInterval>(r.start, r.end));
  return std::make_shared<td_api::BusinessOpeningHours>(std::move(zone), std::move(list));
}

// Writes ranges as text such as "0-120 9960-10080 " so that a failed comparison shows the actual
// result.
std::string describe(const Ranges& ranges) {
  std::string out;
  for (const MinuteRange& r : ranges) out += std::to_string(r.start) + "-" + std::to_string(r.end) + " ";
  return out;
}

TEST(WeeklyIntervals, OneRangeADaySplitAtTheWeeksEndAndMerged) {
  struct Case {
    const char* what;
    std::set<int> days;
    std::int64_t opens, closes;
    bool allDay;
    Ranges expected;
  };
  Ranges weekdays;
  // Each weekday is the same range moved by whole days; for Friday, d = 4, it is 540 + 5760 = 6300
  // to 1080 + 5760 = 6840.
  for (int d = 0; d < 5; ++d) weekdays.push_back({540 + d * D, 1080 + d * D});
  // A closing time at or before the opening time belongs to the next day. Monday 1320 to 120 thus
  // ends at 120 + 1440 = 1560, and Wednesday 600 to 600 runs a full 1440 minutes, from 3480 to
  // 4920. Only a range that passes 10080 is split; crossing midnight inside the week leaves it
  // whole. With all-day set, the given times have no effect.
  const Case cases[] = {
      {"Mon-Fri 09:00-18:00", {0, 1, 2, 3, 4}, 540, 1080, false, weekdays},
      {"Sun 22:00-02:00 wraps into Monday", {6}, 1320, 120, false, {{0, 120}, {9960, 10080}}},
      {"Mon 22:00-02:00 stays in the week", {0}, 1320, 120, false, {{1320, 1560}}},
      {"equal times are a whole day", {2}, 600, 600, false, {{2 * D + 600, 3 * D + 600}}},
      {"all day on one day", {3}, 540, 1080, true, {{3 * D, 4 * D}}},
      {"all day on touching days merges", {0, 1, 2}, 0, 0, true, {{0, 3 * D}}},
      {"every day all day is the whole week", {0, 1, 2, 3, 4, 5, 6}, 0, 0, true, {{0, 7 * D}}},
      {"Sunday all day and Monday all day", {0, 6}, 0, 0, true, {{0, D}, {6 * D, 7 * D}}},
      {"Mon and Sun nights: Sunday's tail comes first",
       {0, 6},
       1320,
       120,
       false,
       {{0, 120}, {1320, 1560}, {9960, 10080}}},
      {"Sun 23:00-05:00", {6}, 1380, 300, false, {{0, 300}, {6 * D + 1380, 7 * D}}},
      {"no day chosen", {}, 540, 1080, false, {}},
  };
  for (const Case& c : cases) {
    const Ranges got = weeklyIntervals(c.days, c.opens, c.closes, c.allDay);
    EXPECT_EQ(got, c.expected) << c.what << ": " << describe(got);
    // Checked apart from the exact comparison, so that a range outside the week is reported as
    // such in every case.
    for (const MinuteRange& r : got) {
      EXPECT_GE(r.start, 0) << c.what;
      EXPECT_LE(r.end, kMinutesPerWeek) << c.what;
    }
  }
}

TEST(NormalizedWeek, MergesTouchingAndOverlappingRangesAndWrapsTheTail) {
  // Touching counts as joined: 100-200 meets 200-300 at 200, and 250-400 overlaps the result,
  // which leaves one range.
  EXPECT_EQ(normalizedWeek({{100, 200}, {200, 300}, {250, 400}}), (Ranges{{100, 400}}));
  // The first range runs 120 minutes past 10080; that tail becomes 0-120, swallows the existing
  // 0-60 and is sorted to the front.
  EXPECT_EQ(normalizedWeek({{9960, 10200}, {0, 60}}), (Ranges{{0, 120}, {9960, 10080}}));
  EXPECT_EQ(normalizedWeek({{500, 400}}), Ranges{}) << "an empty or reversed range is dropped";
}

TEST(ReadIntervals, JoinsThePiecesThatMeetAtTheWeeksEnd) {
  const auto hours = hoursOf({{9960, 10080}, {540, 1080}, {0, 120}});
  // The input is out of order on purpose. The piece ending at 10080 is joined with the one
  // starting at 0, giving 9960 to 10080 + 120 = 10200, and the result is sorted by start.
  EXPECT_EQ(readIntervals(*hours), (Ranges{{540, 1080}, {9960, 10200}}));
  EXPECT_EQ(openDays(readIntervals(*hours)), (std::set<int>{0, 6})) << "the Monday piece is Sunday's night";
  // A Monday that opens at midnight on its own is no Sunday tail without a Sunday that runs to the end.
  const auto monday = hoursOf({{0, 120}, {540, 1080}});
  EXPECT_EQ(readIntervals(*monday).size(), 2u);
  // Whole days merged into one range still count each day.
  EXPECT_EQ(openDays(readIntervals(*hoursOf({{0, 5 * D}}))), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(BusinessHoursScreen, TheEditorReadsBackWhatItSent) {
  struct Case {
    const char* what;
    std::set<int> days;
    std::int64_t opens, closes;
    bool allDay;
  };
  const Case cases[] = {
      {"weekdays", {0, 1, 2, 3, 4}, 540, 1080, false},
      {"Sunday night", {6}, 1320, 120, false},
      {"Saturday and Sunday nights", {5, 6}, 1320, 120, false},
      {"all week all day", {0, 1, 2, 3, 4, 5, 6}, 540, 1080, true},
      {"weekend all day", {5, 6}, 540, 1080, true},
  };
  for (const Case& c : cases) {
    // The ranges pass through the API type here, so the editor state is rebuilt from what a save
    // would send and not from the cases themselves.
    const auto sent = hoursOf(weeklyIntervals(c.days, c.opens, c.closes, c.allDay));
    const BusinessHoursScreen::Editing read = BusinessHoursScreen::initialState(sent.get());
    EXPECT_TRUE(read.enabled) << c.what;
    EXPECT_EQ(read.days, c.days) << c.what;
    EXPECT_EQ(read.allDay, c.allDay) << c.what;
    // Whole-day ranges carry no opening or closing time, so there is nothing to read the case's
    // times back from.
    if (!c.allDay) {
      EXPECT_EQ(read.opens, c.opens) << c.what;
      EXPECT_EQ(read.closes, c.closes) << c.what;
    }
  }
  // No hours at all gives a switched-off editor that still holds defaults, Monday to Friday 09:00
  // to 18:00, ready for when it is switched on.
  const BusinessHoursScreen::Editing none = BusinessHoursScreen::initialState(nullptr);
  EXPECT_FALSE(none.enabled);
  EXPECT_EQ(none.days, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(none.opens, 540);
  EXPECT_EQ(none.closes, 1080);
  const BusinessHoursScreen::Editing empty = BusinessHoursScreen::initialState(hoursOf({}).get());
  EXPECT_TRUE(empty.enabled) << "hours without intervals are still shown";
}

TEST(ChooseTimeZone, TheDevicesOwnZoneThenThePresentOneThenTheOffset) {
  const auto zone = [](const char* id, std::int64_t offset) {
    return std::make_shared<td_api::TimeZone>(id, id, offset);
  };
  // Three zones share the offset 18000, so the list order decides which of them the offset
  // fallback returns: Asia/Karachi, the first.
  const std::vector<std::shared_ptr<const td_api::TimeZone>> zones = {
      zone("Europe/London", 0), zone("Asia/Karachi", 18000), zone("Asia/Tashkent", 18000), zone("Asia/Almaty", 18000)};
  struct Case {
    const char* what;
    DeviceZone device;
    std::string present;
    std::optional<std::string> expected;
  };
  // The cases walk down the fallbacks. A listed device zone wins even over the zone already
  // stored, and the stored zone counts only if it is listed: Mars/Olympus is not, so the offset
  // decides. If no offset matches either, the first entry is taken.
  const Case cases[] = {
      {"the system zone is listed", {"Asia/Tashkent", 18000}, "Asia/Almaty", "Asia/Tashkent"},
      {"not listed: the hours' zone", {"Asia/Samarkand", 18000}, "Asia/Almaty", "Asia/Almaty"},
      {"neither: the first with the offset", {"Asia/Samarkand", 18000}, "", "Asia/Karachi"},
      {"an unlisted present zone is passed over", {"", 18000}, "Mars/Olympus", "Asia/Karachi"},
      {"no zone has the offset: the first", {"Pacific/Chatham", 45900}, "", "Europe/London"},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseTimeZone(zones, c.device, c.present), c.expected) << c.what;
  // With an empty list there is no answer even though the device and the stored hours agree on a
  // zone, because only listed zones may be chosen.
  EXPECT_EQ(chooseTimeZone({}, {"Asia/Tashkent", 18000}, "Asia/Tashkent"), std::nullopt);
}

TEST(HoursSummary, DaysAndTheFirstRange) {
  const Strings en(QStringLiteral("en"));
  struct Case {
    const char* what;
    Ranges ranges;
    const char* expected;
  };
  // The day count covers distinct days while the times come from the first range alone, so 540-720
  // and 780-1080 give one day and 09:00–12:00. An end past midnight is shown as a clock time: 1560
  // - 1440 = 120, or 02:00. The split Sunday night is joined first and therefore counts as one
  // day.
  const Case cases[] = {
      {"Mon/Wed/Fri 9-18",
       {{540, 1080}, {2 * D + 540, 2 * D + 1080}, {4 * D + 540, 4 * D + 1080}},
       "3 days · 09:00–18:00"},
      {"a whole day", {{D, 2 * D}}, "1 days · Open 24 hours"},
      {"two ranges on one day count once", {{540, 720}, {780, 1080}}, "1 days · 09:00–12:00"},
      {"past midnight", {{1320, 1560}}, "1 days · 22:00–02:00"},
      {"the Sunday night sent split", {{0, 120}, {9960, 10080}}, "1 days · 22:00–02:00"},
      {"no intervals", {}, "Off"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hoursSummary(hoursOf(c.ranges).get(), en), QString::fromUtf8(c.expected)) << c.what;
  }
  EXPECT_EQ(hoursSummary(nullptr, en), QStringLiteral("Off"));
  EXPECT_EQ(hoursSummary(hoursOf({{540, 1080}}).get(), Strings(QStringLiteral("ru"))),
            QString::fromUtf8("Дней: 1 · 09:00–18:00"));
}

TEST(WeekdayLabels, SevenInEveryLanguage) {
  for (const char* language : {"uz", "ru", "en"}) {
    const QStringList labels = weekdayLabels(Strings(QString::fromLatin1(language)));
    // The count matters because labels are matched to days by index, 0 for Monday to 6 for Sunday.
    ASSERT_EQ(labels.size(), 7) << language;
    for (const QString& label : labels) EXPECT_FALSE(label.trimmed().isEmpty()) << language;
  }
  EXPECT_EQ(weekdayLabels(Strings(QStringLiteral("ru"))).front(), QString::fromUtf8("Пн"));
  EXPECT_EQ(weekdayLabels(Strings(QStringLiteral("uz"))).back(), QStringLiteral("Ya"));
}

}  // namespace
}  // namespace norvel::testing
