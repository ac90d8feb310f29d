/*
 * Turns a count of seconds into hours and minutes in a language's short units through ICU.
 * Negative input is clamped first, then one ICU status travels through each step, and a failure or
 * an empty result falls back to plain numbers with "h" and "min".
 */
#include "app/core/formatters/measure_formats.h"

#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace norvel {

QString formatTimeLeft(std::int64_t seconds, QStringView language) {
  seconds = std::max<std::int64_t>(0, seconds);
  const std::int64_t hours = seconds / 3600;
  // Seconds left over are dropped: 3725 gives 1 hour and 125 / 60 = 2 minutes.
  const std::int64_t minutes = (seconds - hours * 3600) / 60;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(language.toLatin1().constData());
  icu::MeasureFormat format(locale, UMEASFMT_WIDTH_SHORT, status);
  icu::UnicodeString text;
  if (U_SUCCESS(status)) {
    icu::FieldPosition position;
    if (hours > 0) {
      icu::Measure parts[2] = {
          icu::Measure(icu::Formattable(static_cast<int64_t>(hours)), icu::MeasureUnit::createHour(status), status),
          icu::Measure(icu::Formattable(static_cast<int64_t>(minutes)), icu::MeasureUnit::createMinute(status),
                       status)};
      // A failed status means the measures above may be unusable, so formatting is skipped and the
      // fallback below answers.
      if (U_SUCCESS(status)) format.formatMeasures(parts, 2, text, position, status);
    } else {
      icu::Measure part(icu::Formattable(static_cast<int64_t>(minutes)), icu::MeasureUnit::createMinute(status),
                        status);
      if (U_SUCCESS(status)) format.formatMeasures(&part, 1, text, position, status);
    }
  }
  if (U_FAILURE(status) || text.isEmpty()) {
    // ICU without the locale's data: plain numbers and the units' symbols.
    return hours > 0 ? QStringLiteral("%1 h %2 min").arg(hours).arg(minutes) : QStringLiteral("%1 min").arg(minutes);
  }
  // Both sides hold UTF-16 units, so the buffer is read as it is; QString copies it before the ICU
  // string goes away.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace norvel
