#pragma once

#include "app/l10n/strings.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The arithmetic of a business's weekly opening hours: minutes counted from Monday 00:00 of
// the week in the hours' time zone. Pure functions, any thread.
namespace norvel {

inline constexpr std::int64_t kMinutesPerDay = 24 * 60;
inline constexpr std::int64_t kMinutesPerWeek = 7 * kMinutesPerDay;

struct MinuteRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const MinuteRange&) const = default;
};

// The weekday (0 Monday … 6 Sunday) of a minute of the week, for any integer.
int weekdayOf(std::int64_t minute);
// The time of day of a minute count: an end past midnight reads on the next day's clock.
QTime timeOfMinute(std::int64_t minute);

// The intervals as they are meant: in order, with a range split at the week's end (the Sunday
// night that goes on into Monday morning) joined into one again.
std::vector<MinuteRange> readIntervals(const td_api::BusinessOpeningHours& hours);
// The weekdays a list of read intervals is open on: the day each starts on, and every further
// day a range longer than a day reaches into.
std::set<int> openDays(const std::vector<MinuteRange>& intervals);

// What is sent for a week: sorted, touching or overlapping ranges merged, and a range that
// ends after the week's last minute wrapped (its tail from minute 0).
std::vector<MinuteRange> normalizedWeek(std::vector<MinuteRange> ranges);
// The editor's choice as sent: for every chosen day one range from `opens` to `closes`
// (minutes of the day; closing at or before opening runs into the next day), or the whole day;
// normalised as above.
std::vector<MinuteRange> weeklyIntervals(const std::set<int>& days, std::int64_t opens, std::int64_t closes,
                                         bool allDay);

// The device's time zone: its id and its present offset from UTC in seconds.
struct DeviceZone {
  std::string id;
  std::int64_t offsetSeconds = 0;
};
DeviceZone systemDeviceZone();

// The zone the hours are saved in: the device's own zone when the network lists it, else the
// zone the hours were in (when listed), else the first listed with the device's offset, else
// the list's first; nothing for an empty list.
std::optional<std::string> chooseTimeZone(const std::vector<std::shared_ptr<const td_api::TimeZone>>& zones,
                                          const DeviceZone& device, const std::string& present);

// The one-line text of the hours: "off" without intervals, else the number of open days and
// the first range's times (or "biz_24h" for a whole day), as "5 days · 09:00–18:00".
QString hoursSummary(const td_api::BusinessOpeningHours* hours, const Strings& strings);

}  // namespace norvel
