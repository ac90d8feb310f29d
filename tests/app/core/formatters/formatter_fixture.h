#pragma once

#include "app/l10n/strings.h"
#include "tdlib_ex/td_api.h"

#include <QDate>
#include <QTime>

#include <cstdint>
#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Helpers of the formatter tests. Linking formatter_fixture.cpp pins the local time zone of
// the whole test program (Qt's and ICU's) to Europe/Berlin before main runs, so local days,
// midnights and the daylight-saving changes of 2026 (29 March, 25 October) are fixed.
namespace norvel::testing {

// The small texts table of data/texts.txt.
Strings texts(const char* language = "en");

// Unix seconds of a local date and time in the pinned zone.
std::int64_t localSeconds(QDate date, QTime time);
std::int64_t localMs(QDate date, QTime time);

// A TDLib object with the fields `fill` sets, all others default.
template <class T, class Fill>
std::shared_ptr<const T> make(Fill&& fill) {
  auto object = std::make_shared<T>();
  fill(*object);
  return object;
}
template <class T>
std::shared_ptr<const T> make() {
  return std::make_shared<const T>();
}

inline td_api::FormattedText::Ptr formatted(std::string text) {
  return make<td_api::FormattedText>([&](td_api::FormattedText& t) { t.text = std::move(text); });
}

}  // namespace norvel::testing
