#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace norvel {

// How long is left of a span of `seconds`, in the short units of `language` ("1 hr, 2 min",
// "1 ч 2 мин", "1 soat 2 daq."): whole hours and minutes, minutes alone below an hour (so 59 s
// read 0 minutes). Negative spans read as 0. ICU's MeasureFormat; UI thread or any.
QString formatTimeLeft(std::int64_t seconds, QStringView language);

}  // namespace norvel
