/*
 * Checks the formatters for dates, durations, counts, sizes and user statuses against tables of
 * inputs and expected texts. Calendar cases build a moment from local date and time parts, and a
 * ManualClock fixed at the case's "now" stands in for real time, so results don't depend on when
 * the tests run. Event times are passed in Unix seconds while the clock counts milliseconds. The
 * expected values rely on the local zone being Berlin, whose 23-hour and 25-hour days separate
 * calendar arithmetic from division by 24 hours.
 */
#include "app/core/formatters/value_formatters.h"

#include "app/core/async/clock.h"
#include "formatter_fixture.h"

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;

// Wall-clock parts only: a time names a moment once localSeconds or localMs joins it with a date
// in the local zone.
QTime at(int h, int m, int s = 0) { return QTime(h, m, s); }
QDate day(int y, int m, int d) { return QDate(y, m, d); }

TEST(LocalDays, AreCountedOnTheCalendarAcrossDaylightSavingChanges) {
  struct Case {
    const char* name;
    QDate then;
    QTime thenTime;
    QDate now;
    QTime nowTime;
    std::int64_t days;
  };
  // Elapsed hours mislead in both directions. From 00:30 on 29 March to 00:10 on 30 March only 22
  // h 40 min pass, yet the answer is 1. From 00:05 on 25 October to 23:55 on 26 October 48 h 50
  // min pass, and the answer is still 1, not 2.
  const Case cases[] = {
      {"same day", day(2026, 12, 15), at(0, 1), day(2026, 12, 15), at(23, 59), 0},
      {"a minute before midnight", day(2026, 12, 14), at(23, 59), day(2026, 12, 15), at(0, 0), 1},
      // 29 March 2026 has 23 hours: its midnight is 23 h before the next one.
      {"over the short day", day(2026, 3, 29), at(0, 30), day(2026, 3, 30), at(0, 10), 1},
      {"a week over the short day", day(2026, 3, 29), at(12, 0), day(2026, 4, 5), at(12, 0), 7},
      // 25 October 2026 has 25 hours.
      {"over the long day", day(2026, 10, 25), at(0, 5), day(2026, 10, 26), at(23, 55), 1},
      {"two days over the long day", day(2026, 10, 24), at(23, 59), day(2026, 10, 26), at(0, 0), 2},
      {"a later day", day(2026, 12, 16), at(0, 1), day(2026, 12, 15), at(23, 0), -1},
      {"over new year", day(2025, 12, 31), at(23, 0), day(2026, 1, 1), at(1, 0), 1},
  };
  for (const Case& c : cases) {
    // The units differ by parameter: the event is in seconds, "now" in milliseconds.
    EXPECT_EQ(calendarDaysAgo(localSeconds(c.then, c.thenTime), localMs(c.now, c.nowTime)), c.days) << c.name;
  }
}

TEST(LocalDays, SameDayComparesLocalDates) {
  EXPECT_TRUE(isSameDay(localSeconds(day(2026, 3, 29), at(0, 0)), localSeconds(day(2026, 3, 29), at(23, 59))));
  EXPECT_FALSE(isSameDay(localSeconds(day(2026, 3, 29), at(23, 59)), localSeconds(day(2026, 3, 30), at(0, 0))));
  // 23:30 UTC is already the next day in Berlin.
  EXPECT_FALSE(isSameDay(1'765'841'400, 1'765'841'400 - 3600));
  // The epoch reads 01:00 because Berlin was one hour ahead of UTC; a result left in UTC would
  // read 00:00.
  EXPECT_EQ(fromUnix(0).time(), at(1, 0));
  EXPECT_EQ(fromUnix(1'765'800'000).toMSecsSinceEpoch(), 1'765'800'000'000);
}

// The calendar distance picks the form: the same day gives the time, one to six days back the
// weekday, and seven days back the day and month, since the weekday would then equal today's. The
// cases from another year give a numeric date with the year. One day ahead is taken as clock skew
// and still gets a weekday, while three days ahead gets a date.
TEST(ChatTime, ShowsTheTimeTheWeekdayOrTheDate) {
  struct Case {
    const char* name;
    const char* language;
    QDate then;
    QTime thenTime;
    QDate now;
    QTime nowTime;
    const char* expected;
  };
  const Case cases[] = {
      {"a minute after midnight", "en", day(2026, 12, 15), at(0, 1), day(2026, 12, 15), at(18, 0), "00:01"},
      {"time in Uzbek", "uz", day(2026, 12, 15), at(9, 5), day(2026, 12, 15), at(18, 0), "09:05"},
      {"23:59 of the day before", "en", day(2026, 12, 14), at(23, 59), day(2026, 12, 15), at(0, 1), "Mon"},
      {"weekday in Russian", "ru", day(2026, 12, 14), at(12, 0), day(2026, 12, 15), at(12, 0), "пн"},
      {"six days ago", "en", day(2026, 12, 9), at(12, 0), day(2026, 12, 15), at(12, 0), "Wed"},
      {"seven days ago", "en", day(2026, 12, 8), at(12, 0), day(2026, 12, 15), at(12, 0), "Dec 8"},
      {"seven days ago in Russian", "ru", day(2026, 12, 8), at(12, 0), day(2026, 12, 15), at(12, 0), "8 дек."},
      {"seven days ago in Uzbek", "uz", day(2026, 12, 8), at(12, 0), day(2026, 12, 15), at(12, 0), "8-dek"},
      {"an earlier year", "en", day(2025, 12, 8), at(12, 0), day(2026, 1, 15), at(12, 0), "08.12.25"},
      {"the next day (clock skew)", "en", day(2026, 12, 16), at(0, 30), day(2026, 12, 15), at(23, 50), "Wed"},
      {"yesterday over the short day", "en", day(2026, 3, 29), at(0, 30), day(2026, 3, 30), at(0, 10), "Sun"},
      {"a week over the short day", "en", day(2026, 3, 29), at(12, 0), day(2026, 4, 5), at(12, 0), "Mar 29"},
      {"an end date three days ahead", "en", day(2026, 12, 18), at(12, 0), day(2026, 12, 15), at(12, 0), "Dec 18"},
      {"an end date in a later year", "ru", day(2030, 3, 17), at(12, 0), day(2026, 12, 15), at(12, 0), "17.03.30"},
  };
  for (const Case& c : cases) {
    ManualClock clock(localMs(c.now, c.nowTime));
    EXPECT_EQ(formatChatTime(localSeconds(c.then, c.thenTime), QString::fromLatin1(c.language), clock),
              QString::fromUtf8(c.expected))
        << c.name;
  }
}

// The message time is 00:30 in every case, so only the date and "now" vary. Yesterday must hold
// even when 22 h 40 min have passed, as over 29 March. A date one day ahead gets the plain date,
// unlike the weekday formatChatTime gives it. The year is added only when it differs from the
// current one.
TEST(DayHeader, ShowsTodayYesterdayOrTheDayOfTheMonth) {
  struct Case {
    const char* name;
    const char* language;
    QDate then;
    QDate now;
    QTime nowTime;
    const char* expected;
  };
  const Case cases[] = {
      {"today", "en", day(2026, 12, 15), day(2026, 12, 15), at(23, 0), "Today"},
      {"today in Russian", "ru", day(2026, 12, 15), day(2026, 12, 15), at(23, 0), "Сегодня"},
      {"yesterday", "en", day(2026, 12, 14), day(2026, 12, 15), at(0, 1), "Yesterday"},
      {"yesterday over the short day", "en", day(2026, 3, 29), day(2026, 3, 30), at(0, 10), "Yesterday"},
      {"two days over the long day", "en", day(2026, 10, 24), day(2026, 10, 26), at(0, 10), "October 24"},
      {"this year", "en", day(2026, 12, 13), day(2026, 12, 15), at(12, 0), "December 13"},
      {"this year in Russian", "ru", day(2026, 12, 13), day(2026, 12, 15), at(12, 0), "13 декабря"},
      {"this year in Uzbek", "uz", day(2026, 12, 13), day(2026, 12, 15), at(12, 0), "13-dekabr"},
      {"an earlier year", "en", day(2025, 12, 13), day(2026, 1, 2), at(12, 0), "December 13, 2025"},
      {"an earlier year in Russian", "ru", day(2025, 12, 13), day(2026, 1, 2), at(12, 0), "13 декабря 2025\u202Fг."},
      {"the next day (clock skew)", "en", day(2026, 12, 16), day(2026, 12, 15), at(23, 50), "December 16"},
  };
  for (const Case& c : cases) {
    ManualClock clock(localMs(c.now, c.nowTime));
    EXPECT_EQ(formatDayHeader(localSeconds(c.then, at(0, 30)), texts(c.language), clock), QString::fromUtf8(c.expected))
        << c.name;
  }
}

TEST(Duration, ShowsMinutesAndSecondsOrHours) {
  struct Case {
    std::chrono::microseconds duration;
    const char* expected;
  };
  // Fractions of a second are dropped, not rounded: 59.9 s stays 0:59. Minutes are padded only
  // once hours appear, and hours run on past a day: 90,061 s is 25 h, 1 min and 1 s.
  const Case cases[] = {
      {0s, "0:00"},     {5s, "0:05"},       {59'900ms, "0:59"}, {65s, "1:05"},         {754s, "12:34"},
      {3599s, "59:59"}, {3600s, "1:00:00"}, {3723s, "1:02:03"}, {36'000s, "10:00:00"}, {90'061s, "25:01:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDuration(c.duration), QString::fromLatin1(c.expected)) << c.duration.count();
  }
}

TEST(Count, AbbreviatesThousandsAndMillions) {
  struct Case {
    std::int64_t n;
    const char* expected;
  };
  // The unit and the number of decimals follow from the count before rounding. So 9,999 is below
  // 10,000, keeps one decimal and becomes 10.0K, while 10,000 is 10K; likewise 999,999 stays in
  // thousands as 1000K. Halves round up here: 1,250 is 1.25 thousand and gives 1.3K. Millions keep
  // their decimal even at 12.5M.
  const Case cases[] = {
      {0, "0"},           {-5, "-5"},          {999, "999"},          {1000, "1.0K"},      {1049, "1.0K"},
      {1250, "1.3K"},     {9999, "10.0K"},     {10'000, "10K"},       {12'499, "12K"},     {12'500, "13K"},
      {999'999, "1000K"}, {1'000'000, "1.0M"}, {12'500'000, "12.5M"}, {1'250'000, "1.3M"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatCount(c.n), QString::fromLatin1(c.expected)) << c.n;
}

TEST(FileSize, ShowsTheUnitThatFits) {
  struct Case {
    std::int64_t bytes;
    const char* expected;
  };
  // Units are powers of 1024 and, as with counts, are chosen before rounding: one byte short of a
  // megabyte reads 1024.0 KB. Gigabytes get two decimals, so 1.125 GB becomes 1.13. The 52,429
  // extra bytes are just over 0.05 MB, enough to lift 5.05 to 5.1. The LL suffix matters because
  // ten gigabytes overflow a 32-bit int.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.3 KB"},
      {1536, "1.5 KB"},
      {1'048'575, "1024.0 KB"},
      {1'048'576, "1.0 MB"},
      {5 * 1'048'576 + 52'429, "5.1 MB"},
      {1'073'741'824, "1.00 GB"},
      {1'073'741'824 + 134'217'728, "1.13 GB"},
      {10LL * 1'073'741'824, "10.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFileSize(c.bytes), QString::fromLatin1(c.expected)) << c.bytes;
}

TEST(FixedPoint, RoundsTheExactValueHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  // What counts is the binary value, not the literal. 1.25 is stored exactly, a true tie, and
  // moves away from zero to 1.3, or -1.3 when negative. 1.35 is stored slightly above the tie and
  // rounds up. 2.5 gives 3, where rounding half to even would give 2.
  const Case cases[] = {
      {1.25, 1, "1.3"},  {1.35, 1, "1.4"}, {2.675, 2, "2.67"},  // 2.675 is 2.67499999… as a double
      {0.5, 0, "1"},     {1.5, 0, "2"},    {2.5, 0, "3"},      {99.95, 1, "100.0"},
      {9.96, 1, "10.0"}, {0.04, 1, "0.0"}, {-1.25, 1, "-1.3"}, {1024.0, 1, "1024.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatFixed(c.value, c.decimals), QString::fromLatin1(c.expected)) << c.value << " " << c.decimals;
  }
}

td_api::UserStatus::Ptr offlineSince(std::int64_t seconds) {
  return make<td_api::UserStatusOffline>([&](td_api::UserStatusOffline& s) { s.wasOnline = seconds; });
}

// The defaults describe an ordinary account, so a case names a type or the support flag only when
// it is the thing tested.
td_api::User::Ptr user(td_api::UserStatus::Ptr status, td_api::UserType::Ptr type = make<td_api::UserTypeRegular>(),
                       bool support = false) {
  return make<td_api::User>([&](td_api::User& u) {
    u.id = 7;
    u.firstName = "Ann";
    u.status = std::move(status);
    u.type = std::move(type);
    u.isSupport = support;
  });
}

// Account kind outranks presence: bots, deleted and support accounts get their label although
// their status would give another text. For the rest the status decides. An offline time under 60
// s ago, or in the future, is "just now"; up to 3,599 s it is whole minutes, rounded down to 59;
// from an hour on the calendar day chooses between today, yesterday and a numeric date.
TEST(UserStatus, FollowsItsRulesInOrder) {
  const std::int64_t nowMs = localMs(day(2026, 12, 15), at(15, 0));
  // Statuses carry seconds, so the clock's milliseconds are divided once and the offsets below are
  // plain seconds.
  const std::int64_t now = nowMs / 1000;
  const auto onlineUntil = [](std::int64_t expires) {
    return make<td_api::UserStatusOnline>([&](td_api::UserStatusOnline& s) { s.expires = expires; });
  };
  struct Case {
    const char* name;
    td_api::User::Ptr user;
    const char* expected;
  };
  const Case cases[] = {
      {"a bot that is online", user(onlineUntil(now + 60), make<td_api::UserTypeBot>()), "bot"},
      {"a deleted user", user(offlineSince(now - 30), make<td_api::UserTypeDeleted>()), "Deleted Account"},
      {"a support account whatever its status", user(offlineSince(now - 30), make<td_api::UserTypeRegular>(), true),
       "support"},
      {"online", user(onlineUntil(now + 1)), "online"},
      {"online until now", user(onlineUntil(now)), "last seen recently"},
      {"an online status that expired", user(onlineUntil(now - 300)), "last seen recently"},
      {"recently", user(make<td_api::UserStatusRecently>()), "last seen recently"},
      {"offline half a minute", user(offlineSince(now - 30)), "last seen just now"},
      {"offline in the future", user(offlineSince(now + 600)), "last seen just now"},
      {"offline a minute", user(offlineSince(now - 60)), "last seen 1 min ago"},
      {"offline 59:59", user(offlineSince(now - 3599)), "last seen 59 min ago"},
      {"offline an hour, earlier today", user(offlineSince(now - 3600)), "last seen today at 14:00"},
      {"offline since last night", user(offlineSince(localSeconds(day(2026, 12, 14), at(23, 30)))),
       "last seen yesterday at 23:30"},
      {"offline since the day before", user(offlineSince(localSeconds(day(2026, 12, 13), at(23, 30)))),
       "last seen 13.12.26"},
      {"last week", user(make<td_api::UserStatusLastWeek>()), "last seen within a week"},
      {"last month", user(make<td_api::UserStatusLastMonth>()), "last seen within a month"},
      {"empty", user(make<td_api::UserStatusEmpty>()), "last seen a long time ago"},
      {"no status", user(nullptr), "last seen a long time ago"},
  };
  ManualClock clock(nowMs);
  for (const Case& c : cases) {
    EXPECT_EQ(formatUserStatus(*c.user, texts(), clock), QString::fromUtf8(c.expected)) << c.name;
  }
}

TEST(UserStatus, YesterdayIsTheCalendarDayBeforeAcrossTheShortDay) {
  // 00:30 on 30 March: the 24 hours before reach back into 28 March, yet 00:15 on 29 March
  // was yesterday.
  ManualClock clock(localMs(day(2026, 3, 30), at(0, 30)));
  // Only 23 h 15 min separate the two moments, because the clocks skip an hour on 29 March.
  const auto seen = user(offlineSince(localSeconds(day(2026, 3, 29), at(0, 15))));
  EXPECT_EQ(formatUserStatus(*seen, texts(), clock), u"last seen yesterday at 00:15");
}

TEST(UserStatus, OnlineNeedsAnUnexpiredOnlineStatus) {
  // The extra 500 ms put "now" between two whole seconds: an expiry at 1,800,000,001 is still
  // ahead, one at 1,800,000,000 is not.
  ManualClock clock(1'800'000'000'500);
  const auto onlineUntil = [](std::int64_t expires) {
    return user(make<td_api::UserStatusOnline>([&](td_api::UserStatusOnline& s) { s.expires = expires; }));
  };
  // A missing user is valid input and counts as not online.
  EXPECT_FALSE(isOnline(nullptr, clock));
  // The temporary pointer from onlineUntil lives until the full expression ends, so the raw
  // pointer stays valid during the call.
  EXPECT_TRUE(isOnline(onlineUntil(1'800'000'001).get(), clock));
  EXPECT_FALSE(isOnline(onlineUntil(1'800'000'000).get(), clock));
  EXPECT_FALSE(isOnline(user(offlineSince(1'800'000'000)).get(), clock));
}

// An evening hour is needed here: 21:07 would show as 9:07 on a twelve-hour clock, while a morning
// time could look the same in both.
TEST(Time, UsesTwentyFourHoursInEveryLanguage) {
  const std::int64_t seconds = localSeconds(day(2026, 12, 15), at(21, 7));
  for (const char16_t* language : {u"uz", u"ru", u"en"}) EXPECT_EQ(formatTime(seconds, language), u"21:07");
}

}  // namespace
}  // namespace norvel::testing
