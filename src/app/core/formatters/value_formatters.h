#pragma once

#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdint>

namespace norvel {

class Clock;
class Strings;

// The short texts of times, durations, counts, sizes and presence. Times are Unix seconds as
// TDLib gives them, shown in the computer's local time zone; dates take the CLDR patterns of
// the interface language. "Now" is the wall time of the clock given. Pure functions of their
// arguments and the clock; UI thread.

// The local date-time of Unix seconds.
QDateTime fromUnix(std::int64_t seconds);

// Whole local calendar days from the day of `seconds` to the day of `nowMs` (wall
// milliseconds): 0 the same day, 1 the day before, negative for a later day. Counted on the
// calendar, so a day of 23 or 25 hours at a daylight-saving change is still one day.
std::int64_t calendarDaysAgo(std::int64_t seconds, std::int64_t nowMs);
// True when both times fall on the same local calendar day.
bool isSameDay(std::int64_t a, std::int64_t b);

// Hours (0-23) and minutes in the language's form.
QString formatTime(std::int64_t seconds, QStringView language);
// The time of today's entry, the weekday of the last six days (and of a later day), the day
// and month of older ones this year, else "dd.MM.yy".
QString formatChatTime(std::int64_t seconds, QStringView language, const Clock& clock);
// "Today", "Yesterday", the day and full month of this year, else with the year.
QString formatDayHeader(std::int64_t seconds, const Strings& strings, const Clock& clock);

// m:ss below an hour (0:05, 12:34), else h:mm:ss (1:02:03); parts are truncated.
QString formatDuration(std::chrono::microseconds duration);
// 999, 1.2K, 12K, 1.0M.
QString formatCount(std::int64_t n);
// 1023 B, 1.5 KB, 12.0 MB, 1.00 GB; the decimal separator is always ".".
QString formatFileSize(std::int64_t bytes);
// `value` with `decimals` digits after ".", a tie rounded away from zero (1.25 gives 1.3).
QString formatFixed(double value, int decimals);

// "bot", "online", "last seen ..." and the other presence texts of a user.
QString formatUserStatus(const td_api::User& user, const Strings& strings, const Clock& clock);
// True while the user's online status has not expired; false for no user.
bool isOnline(const td_api::User* user, const Clock& clock);

}  // namespace norvel
