#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace norvel {

// Local date and time texts in a language, from ICU's locale data. A skeleton ("Hm", "dMMM")
// names the fields and ICU's pattern generator gives the language's own order and punctuation
// for them; a pattern ("dd.MM.yy") is used as it stands. Formatters are made once per
// language and form and shared; any thread. The time zone is ICU's default, which reads the
// same system setting as Qt's local time.
QString formatLocalSkeleton(std::int64_t seconds, QStringView language, QStringView skeleton);
QString formatLocalPattern(std::int64_t seconds, QStringView language, QStringView pattern);

}  // namespace norvel
