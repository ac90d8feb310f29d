/*
 * Converts opening hours between weekly minute ranges and the days, times and summary text a page
 * shows. Minutes count from Monday 00:00, and a range may run past the week's end while it is
 * being worked on. weeklyIntervals() turns chosen days and times into ranges and passes them
 * through normalizedWeek(), which cuts them at the week's end; readIntervals() undoes that cut,
 * and openDays() and hoursSummary() build on ranges in its joined form. chooseTimeZone() stands
 * apart and picks a zone from a list.
 */
#include "app/features/business_tools/business_hours.h"

#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace norvel {

namespace {

// Unlike %, gives a result from 0 to by - 1 for negative values too, provided `by` is positive:
// floorMod(-30, 1440) is 1410, so half an hour before Monday reads as 23:30.
std::int64_t floorMod(std::int64_t value, std::int64_t by) {
  const std::int64_t r = value % by;
  return r < 0 ? r + by : r;
}

std::int64_t floorDiv(std::int64_t value, std::int64_t by) { return (value - floorMod(value, by)) / by; }

QString clock(std::int64_t minute) {
  const QTime time = timeOfMinute(minute);
  return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace

// Monday is 0 and Sunday 6. Minutes outside the week wrap: 10200 is day 7, which gives 0, and -30
// is day -1, which gives 6.
int weekdayOf(std::int64_t minute) { return static_cast<int>(floorMod(floorDiv(minute, kMinutesPerDay), 7)); }

QTime timeOfMinute(std::int64_t minute) {
  const std::int64_t m = floorMod(minute, kMinutesPerDay);
  return QTime(static_cast<int>(m / 60), static_cast<int>(m % 60));
}

std::vector<MinuteRange> readIntervals(const td_api::BusinessOpeningHours& hours) {
  std::vector<MinuteRange> ranges;
  for (const auto& interval : hours.openingHours) {
    if (interval) ranges.push_back({interval->startMinute, interval->endMinute});
  }
  // The join below looks only at the first and last range, so it depends on this order.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const MinuteRange& a, const MinuteRange& b) { return a.start < b.start; });
  // A range sent split at the week's end comes back as its two pieces: the last one ends at the
  // week's end and the first starts at minute 0. Shown apart, the Monday piece would count as a
  // day of its own and the Sunday one would close at midnight.
  if (ranges.size() >= 2 && ranges.front().start == 0 && ranges.back().end == kMinutesPerWeek &&
      ranges.back().start > 0) {
    // With {0, 120} and {9960, 10080}, the last becomes {9960, 10200}, Sunday 22:00 to Monday
    // 02:00. The front is read before it is erased.
    ranges.back().end = kMinutesPerWeek + ranges.front().end;
    ranges.erase(ranges.begin());
  }
  return ranges;
}

std::set<int> openDays(const std::vector<MinuteRange>& intervals) {
  std::set<int> days;
  for (const MinuteRange& range : intervals) {
    days.insert(weekdayOf(range.start));
    // Whole days merged into one range still name each day they hold.
    for (std::int64_t at = range.start + kMinutesPerDay; at < range.end && days.size() < 7; at += kMinutesPerDay) {
      days.insert(weekdayOf(at));
    }
  }
  return days;
}

std::vector<MinuteRange> normalizedWeek(std::vector<MinuteRange> ranges) {
  std::vector<MinuteRange> pieces;
  for (const MinuteRange& range : ranges) {
    if (range.end <= range.start) continue;
    const std::int64_t start = floorMod(range.start, kMinutesPerWeek);
    // Capped at one week, so `end` passes the week's end at most once and two pieces are enough.
    const std::int64_t length = std::min(range.end - range.start, kMinutesPerWeek);
    const std::int64_t end = start + length;
    if (end <= kMinutesPerWeek) {
      pieces.push_back({start, end});
    } else {
      pieces.push_back({start, kMinutesPerWeek});
      pieces.push_back({0, end - kMinutesPerWeek});
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const MinuteRange& a, const MinuteRange& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<MinuteRange> merged;
  for (const MinuteRange& piece : pieces) {
    // Ranges that merely touch are merged as well: {0, 1440} and {1440, 2880} become {0, 2880}.
    if (!merged.empty() && piece.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, piece.end);
    } else {
      merged.push_back(piece);
    }
  }
  return merged;
}

std::vector<MinuteRange> weeklyIntervals(const std::set<int>& days, std::int64_t opens, std::int64_t closes,
                                         bool allDay) {
  const std::int64_t start = allDay ? 0 : opens;
  std::int64_t end = allDay ? kMinutesPerDay : closes;
  // Closing at or before opening means the next day: 1320 to 120 becomes 1320 to 1560. Equal times
  // therefore give a full 24 hours.
  if (end <= start) end += kMinutesPerDay;
  std::vector<MinuteRange> ranges;
  for (int day : days) {
    if (day < 0 || day > 6) continue;
    ranges.push_back({start + day * kMinutesPerDay, end + day * kMinutesPerDay});
  }
  return normalizedWeek(std::move(ranges));
}

DeviceZone systemDeviceZone() {
  const QDateTime now = QDateTime::currentDateTime();
  return {QTimeZone::systemTimeZoneId().toStdString(), now.offsetFromUtc()};
}

std::optional<std::string> chooseTimeZone(const std::vector<std::shared_ptr<const td_api::TimeZone>>& zones,
                                          const DeviceZone& device, const std::string& present) {
  const auto listed = [&](const std::string& id) {
    return !id.empty() && std::any_of(zones.begin(), zones.end(), [&](const auto& z) { return z && z->id == id; });
  };
  // Order of preference: the device's zone by id, the zone already set, the first with the
  // device's present UTC offset, then the first non-null entry. Only a list without entries gives
  // no zone.
  if (listed(device.id)) return device.id;
  if (listed(present)) return present;
  for (const auto& zone : zones) {
    if (zone && zone->utcTimeOffset == device.offsetSeconds) return zone->id;
  }
  for (const auto& zone : zones) {
    if (zone) return zone->id;
  }
  return std::nullopt;
}

QString hoursSummary(const td_api::BusinessOpeningHours* hours, const Strings& strings) {
  if (hours == nullptr) return strings.t(u"off");
  const std::vector<MinuteRange> ranges = readIntervals(*hours);
  if (ranges.empty()) return strings.t(u"off");
  const std::size_t days = openDays(ranges).size();
  const MinuteRange& first = ranges.front();
  // The times come from the earliest range alone. 540 to 1080 reads 09:00–18:00; a length of 1440
  // or more, such as merged whole days, reads as open around the clock.
  const QString times = first.end - first.start < kMinutesPerDay ? clock(first.start) + QChar(0x2013) + clock(first.end)
                                                                 : strings.t(u"biz_24h");
  return strings.t(u"biz_days_n", {{QStringLiteral("n"), QString::number(days)}}) + QStringLiteral(" \u00B7 ") + times;
}

}  // namespace norvel
