/*
 * Turns Unix times, durations, numbers and user status into short interface texts. Chat times, day
 * headers and offline status share one path: seconds become a local date, calendarDaysAgo counts
 * its distance from the clock's now, and that count picks a pattern or a translated word.
 * formatCount and formatFileSize choose a unit and leave the rounding to formatFixed, which works
 * on decimal digits. Nothing is kept between calls.
 */
#include "app/core/formatters/value_formatters.h"

#include "app/core/async/clock.h"
#include "app/core/formatters/date_patterns.h"
#include "app/l10n/strings.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace norvel {

namespace {

QDate localDateOfMs(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); }

QString twoDigits(std::int64_t value) { return QString::number(value).rightJustified(2, u'0'); }

}  // namespace

QDateTime fromUnix(std::int64_t seconds) { return QDateTime::fromMSecsSinceEpoch(seconds * 1000); }

std::int64_t calendarDaysAgo(std::int64_t seconds, std::int64_t nowMs) {
  // Both ends are cut to local dates first, so 23:59 seen from 00:01 gives 1 although two minutes
  // passed.
  return fromUnix(seconds).date().daysTo(localDateOfMs(nowMs));
}

bool isSameDay(std::int64_t a, std::int64_t b) { return fromUnix(a).date() == fromUnix(b).date(); }

QString formatTime(std::int64_t seconds, QStringView language) { return formatLocalSkeleton(seconds, language, u"Hm"); }

QString formatChatTime(std::int64_t seconds, QStringView language, const Clock& clock) {
  // Read once, so that the day count and the year check rest on the same moment.
  const std::int64_t nowMs = clock.wallMs();
  const std::int64_t days = calendarDaysAgo(seconds, nowMs);
  if (days == 0) return formatLocalSkeleton(seconds, language, u"Hm");
  // A day ahead is a clock out of step; further ahead is an end date (a link's, an offer's),
  // which a weekday would name wrongly.
  if (days >= 7 || days < -1) {
    // Seven days back the weekday would be today's own name, so a date is needed. The local years
    // are compared, not the distance: 31 December seen on 10 January is written with its year.
    if (fromUnix(seconds).date().year() == localDateOfMs(nowMs).year()) {
      return formatLocalSkeleton(seconds, language, u"dMMM");
    }
    return formatLocalPattern(seconds, language, u"dd.MM.yy");
  }
  return formatLocalSkeleton(seconds, language, u"E");
}

QString formatDayHeader(std::int64_t seconds, const Strings& strings, const Clock& clock) {
  const std::int64_t nowMs = clock.wallMs();
  const std::int64_t days = calendarDaysAgo(seconds, nowMs);
  if (days == 0) return strings.t(u"today");
  if (days == 1) return strings.t(u"yesterday");
  const bool thisYear = fromUnix(seconds).date().year() == localDateOfMs(nowMs).year();
  return formatLocalSkeleton(seconds, strings.languageCode(), thisYear ? u"dMMMM" : u"dMMMMy");
}

QString formatDuration(std::chrono::microseconds duration) {
  const std::int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
  const std::int64_t hours = std::chrono::duration_cast<std::chrono::hours>(duration).count();
  // Each part is the total less what the larger unit covers: 3723 s holds 62 minutes and 1 hour,
  // so 3723 - 3720 = 3 seconds and 62 - 60 = 2 minutes.
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count() - minutes * 60;
  if (hours < 1) return QString::number(minutes) + u':' + twoDigits(seconds);
  return QString::number(hours) + u':' + twoDigits(minutes - hours * 60) + u':' + twoDigits(seconds);
}

QString formatFixed(double value, int decimals) {
  // glibc prints the exact decimal expansion of a double, so the first dropped digit tells
  // a tie (or more) from less than half without the error of scaling by a power of ten.
  char buffer[400];
  // The value must be finite. The largest double has 309 digits before the point; with the point,
  // 80 decimals and the closing zero that makes 391 characters, which fit.
  std::snprintf(buffer, sizeof buffer, "%.80f", std::fabs(value));
  const std::string text(buffer);
  const std::size_t dot = text.find('.');
  std::string digits = text.substr(0, dot) + text.substr(dot + 1, decimals);
  // The first dropped digit decides, so `decimals` must stay below 80 for one to exist.
  if (text[dot + 1 + decimals] >= '5') {
    // Carries by hand: 99.75 without decimals keeps "99" and drops '7'; both nines turn to 0, i
    // reaches 0 and a leading 1 makes "100".
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  // Placed from the end, as a carry may have added a digit in front.
  if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
  if (std::signbit(value)) digits.insert(digits.begin(), '-');
  return QString::fromLatin1(digits);
}

QString formatCount(std::int64_t n) {
  if (n < 1000) return QString::number(n);
  if (n > 999'999) return formatFixed(static_cast<double>(n) / 1'000'000, 1) + u'M';
  // 1234 keeps one decimal, 1.2K; 12,500 keeps none, and its tie at 12.5 goes up to 13K.
  return formatFixed(static_cast<double>(n) / 1000, n < 10'000 ? 1 : 0) + u'K';
}

QString formatFileSize(std::int64_t bytes) {
  const double size = static_cast<double>(bytes);
  if (bytes < 1024) return QString::number(bytes) + u" B";
  if (bytes < 1'048'576) return formatFixed(size / 1024, 1) + u" KB";
  if (bytes < 1'073'741'824) return formatFixed(size / 1'048'576, 1) + u" MB";
  return formatFixed(size / 1'073'741'824, 2) + u" GB";
}

bool isOnline(const td_api::User* user, const Clock& clock) {
  if (user == nullptr) return false;
  const auto* online = dynamic_cast<const td_api::UserStatusOnline*>(user->status.get());
  // `expires` is in seconds, the clock in milliseconds. A missing status casts to null and counts
  // as not online.
  return online != nullptr && clock.wallMs() < online->expires * 1000;
}

QString formatUserStatus(const td_api::User& user, const Strings& strings, const Clock& clock) {
  const td_api::UserType* type = user.type.get();
  // The kind of account goes before presence, so a bot's status is not looked at. A null type
  // matches neither cast.
  if (dynamic_cast<const td_api::UserTypeBot*>(type)) return strings.t(u"bot");
  if (dynamic_cast<const td_api::UserTypeDeleted*>(type)) return strings.t(u"deleted_account");
  if (user.isSupport) return strings.t(u"support");

  const td_api::UserStatus* status = user.status.get();
  if (dynamic_cast<const td_api::UserStatusOnline*>(status)) {
    return strings.t(isOnline(&user, clock) ? u"online" : u"last_seen_recently");
  }
  if (dynamic_cast<const td_api::UserStatusRecently*>(status)) return strings.t(u"last_seen_recently");
  if (const auto* offline = dynamic_cast<const td_api::UserStatusOffline*>(status)) {
    const std::int64_t nowMs = clock.wallMs();
    const std::int64_t wasOnline = offline->wasOnline;
    const std::int64_t minutes = (nowMs - wasOnline * 1000) / 60'000;
    // A wasOnline ahead of the clock gives zero or negative minutes and ends here too.
    if (minutes < 1) return strings.t(u"last_seen_just_now");
    if (minutes < 60) return strings.t(u"last_seen_minutes", {{QStringLiteral("n"), QString::number(minutes)}});
    // Asked only after the minutes: someone seen at 23:50 reads as 20 minutes ago at 00:10, not as
    // yesterday.
    const std::int64_t days = calendarDaysAgo(wasOnline, nowMs);
    const QString& language = strings.languageCode();
    if (days == 0) return strings.t(u"last_seen_today", {{QStringLiteral("time"), formatTime(wasOnline, language)}});
    if (days == 1) {
      return strings.t(u"last_seen_yesterday", {{QStringLiteral("time"), formatTime(wasOnline, language)}});
    }
    return strings.t(u"last_seen_date",
                     {{QStringLiteral("date"), formatLocalPattern(wasOnline, language, u"dd.MM.yy")}});
  }
  if (dynamic_cast<const td_api::UserStatusLastWeek*>(status)) return strings.t(u"last_seen_week");
  if (dynamic_cast<const td_api::UserStatusLastMonth*>(status)) return strings.t(u"last_seen_month");
  // A null status, or one of a kind not tested above, ends here.
  return strings.t(u"last_seen_long_ago");
}

}  // namespace norvel
