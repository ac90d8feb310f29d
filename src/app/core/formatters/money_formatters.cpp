#include "app/core/formatters/money_formatters.h"

#include "tdlib_ex/td_api.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace norvel {

namespace {

constexpr std::uint64_t kBillion = 1'000'000'000;

std::uint64_t magnitudeOf(std::int64_t value) {
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// "1299" with 2 digits gives "12.99": the decimal text ICU formats exactly.
std::string decimalText(std::int64_t amount, int digits) {
  std::string text = std::to_string(magnitudeOf(amount));
  if (digits > 0) {
    if (text.size() <= static_cast<std::size_t>(digits)) text.insert(0, digits + 1 - text.size(), '0');
    text.insert(text.size() - digits, 1, '.');
  }
  if (amount < 0) text.insert(0, 1, '-');
  return text;
}

// Formatters are costly to set up and immutable once made: one per language and digit count.
const icu::number::LocalizedNumberFormatter& numberFormatter(const std::string& language, int digits) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, icu::number::LocalizedNumberFormatter> made;
  const std::lock_guard lock(mutex);
  const auto key = std::make_pair(language, digits);
  auto found = made.find(key);
  if (found == made.end()) {
    found = made.emplace(key, icu::number::NumberFormatter::withLocale(icu::Locale(language.c_str()))
                                  .precision(icu::number::Precision::fixedFraction(digits)))
                .first;
  }
  return found->second;
}

QString localNumber(std::int64_t amount, int digits, QStringView language) {
  const std::string decimal = decimalText(amount, digits);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text =
      numberFormatter(language.toString().toStdString(), digits).formatDecimal(decimal, status).toString(status);
  if (U_FAILURE(status)) return QString::fromStdString(decimal);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

bool isCurrencyCode(QStringView code) {
  if (code.size() != 3) return false;
  for (const QChar c : code) {
    if (c < u'A' || c > u'Z') return false;
  }
  return true;
}

}  // namespace

int currencyExponent(QStringView code) {
  if (!isCurrencyCode(code)) return -1;
  const std::u16string text = code.toString().toStdU16String();
  UErrorCode status = U_ZERO_ERROR;
  const int digits = ucurr_getDefaultFractionDigits(text.c_str(), &status);
  // ICU answers 2 for a code it does not know, as ISO 4217 does for most currencies.
  if (U_FAILURE(status) || digits < 0) return 2;
  return std::min(digits, 9);
}

QString formatMoney(std::int64_t amount, QStringView currency, QStringView language) {
  if (currency == u"XTR") return formatStars(amount, 0);
  const int digits = currencyExponent(currency);
  if (digits < 0) return QString::number(amount) + u' ' + currency;
  return localNumber(amount, digits, language) + u' ' + currency;
}

QString formatTon(std::int64_t nanos, QStringView currency) {
  const std::uint64_t magnitude = magnitudeOf(nanos);
  const std::uint64_t hundredths = (magnitude + kBillion / 200) / (kBillion / 100);
  QString text = QString::number(hundredths / 100) + u'.' + QString::number(hundredths % 100).rightJustified(2, u'0');
  if (nanos < 0 && hundredths != 0) text.prepend(u'-');
  return text + u' ' + currency;
}

QString formatCryptoAmount(std::int64_t nanos) {
  const std::uint64_t magnitude = magnitudeOf(nanos);
  QString fraction = QString::number(magnitude % kBillion).rightJustified(9, u'0');
  while (fraction.size() > 1 && fraction.endsWith(u'0')) fraction.chop(1);
  QString text = QString::number(magnitude / kBillion) + u'.' + fraction;
  if (nanos < 0) text.prepend(u'-');
  return text;
}

QString formatStars(std::int64_t stars, std::int64_t nanostars) {
  static const QString star = QStringLiteral(" \u2B50");
  if (nanostars == 0) return QString::number(stars) + star;
  // TDLib gives both parts the same sign; the sum is the amount either way.
  const __int128 total = static_cast<__int128>(stars) * static_cast<__int128>(kBillion) + nanostars;
  const unsigned __int128 magnitude = total < 0 ? static_cast<unsigned __int128>(-total)
                                                : static_cast<unsigned __int128>(total);
  const unsigned __int128 hundredths = (magnitude + kBillion / 200) / (kBillion / 100);
  QString text = QString::number(static_cast<unsigned long long>(hundredths / 100)) + u'.' +
                 QString::number(static_cast<unsigned>(hundredths % 100)).rightJustified(2, u'0');
  if (total < 0 && hundredths != 0) text.prepend(u'-');
  return text + star;
}

QString formatStars(const td_api::StarAmount& amount) { return formatStars(amount.starCount, amount.nanostarCount); }

}  // namespace norvel
