#include "app/core/formatters/date_patterns.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace norvel {

namespace {

icu::UnicodeString toIcu(QStringView text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(QStringView language, QStringView form, bool skeleton) {
  const icu::Locale locale(language.toLatin1().constData());
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString pattern = toIcu(form);
  if (skeleton) {
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status)) {
      icu::UnicodeString best = generator->getBestPattern(pattern, status);
      if (U_SUCCESS(status)) pattern = best;
    }
    status = U_ZERO_ERROR;
  }
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  return format;
}

class FormatCache {
 public:
  QString format(std::int64_t seconds, QStringView language, QStringView form, bool skeleton) {
    const std::lock_guard lock(mutex_);
    auto key = std::make_tuple(language.toString(), form.toString(), skeleton);
    auto it = formats_.find(key);
    if (it == formats_.end()) it = formats_.emplace(std::move(key), makeFormat(language, form, skeleton)).first;
    if (!it->second) return QString();
    icu::UnicodeString out;
    it->second->format(static_cast<UDate>(seconds) * 1000.0, out);
    return fromIcu(out);
  }

 private:
  std::mutex mutex_;
  // guarded by mutex_; SimpleDateFormat::format is not safe to call from two threads at once.
  std::map<std::tuple<QString, QString, bool>, std::unique_ptr<icu::SimpleDateFormat>> formats_;
};

FormatCache& cache() {
  static FormatCache instance;
  return instance;
}

}  // namespace

QString formatLocalSkeleton(std::int64_t seconds, QStringView language, QStringView skeleton) {
  return cache().format(seconds, language, skeleton, true);
}

QString formatLocalPattern(std::int64_t seconds, QStringView language, QStringView pattern) {
  return cache().format(seconds, language, pattern, false);
}

}  // namespace norvel
