/*
 * Sets the time zone in a static initialiser and loads the texts table once, on first use, for the
 * Strings that the tests build. A table file that cannot be opened aborts the test program.
 */
#include "formatter_fixture.h"

#include "app/l10n/text_table.h"

#include <QDateTime>
#include <QFile>

#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

namespace norvel::testing {

namespace {

const bool kZonePinned = [] {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  return true;
}();

const TextTable& table() {
  // Static, because texts() hands out its address and the Strings may be used long after that
  // call.
  static const TextTable loaded = [] {
    QFile file(QStringLiteral(NORVEL_FORMATTER_TEXTS));
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    return TextTable(parseTextFile(file.readAll()).records);
  }();
  return loaded;
}

}  // namespace

Strings texts(const char* language) { return Strings(QString::fromLatin1(language), &table()); }

std::int64_t localMs(QDate date, QTime time) {
  (void)kZonePinned;
  return QDateTime(date, time).toMSecsSinceEpoch();
}

std::int64_t localSeconds(QDate date, QTime time) { return localMs(date, time) / 1000; }

}  // namespace norvel::testing
