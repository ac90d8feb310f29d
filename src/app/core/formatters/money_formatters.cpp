#include "app/core/formatters/money_formatters.h"

#include "tdlib_ex/td_api.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace norvel {

namespace {

constexpr std::uint64_t kBillion = 1'000'000'000;

struct MinorUnit {
  std::string_view code;
  int digits;
};

// The currencies whose minor unit is not 2, from ISO 4217 list one ("Current currency & funds
// code list", the table the maintenance agency SIX Financial Information publishes at
// six-group.com). Every other currency of that list has 2. Telegram's amounts are in these minor
// units (the "exp" of its currencies.json); ICU's digits are display habits and differ for
// AFN, ALL, IQD, IRR, LAK, LBP, MMK, RSD, SOS, SYP and YER. Sorted by code.
constexpr std::array kMinorUnits{
    MinorUnit{"BHD", 3}, MinorUnit{"BIF", 0}, MinorUnit{"CLF", 4}, MinorUnit{"CLP", 0}, MinorUnit{"DJF", 0},
    MinorUnit{"GNF", 0}, MinorUnit{"IQD", 3}, MinorUnit{"ISK", 0}, MinorUnit{"JOD", 3}, MinorUnit{"JPY", 0},
    MinorUnit{"KMF", 0}, MinorUnit{"KRW", 0}, MinorUnit{"KWD", 3}, MinorUnit{"LYD", 3}, MinorUnit{"OMR", 3},
    MinorUnit{"PYG", 0}, MinorUnit{"RWF", 0}, MinorUnit{"TND", 3}, MinorUnit{"UGX", 0}, MinorUnit{"UYI", 0},
    MinorUnit{"UYW", 4}, MinorUnit{"VND", 0}, MinorUnit{"VUV", 0}, MinorUnit{"XAF", 0}, MinorUnit{"XOF", 0},
    MinorUnit{"XPF", 0},
};
static_assert(std::ranges::is_sorted(kMinorUnits, {}, &MinorUnit::code), "kMinorUnits is searched by halving");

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
  const std::string latin = code.toLatin1().toStdString();
  const auto found = std::ranges::lower_bound(kMinorUnits, std::string_view(latin), {}, &MinorUnit::code);
  if (found != kMinorUnits.end() && found->code == latin) return found->digits;
  // Every other current code has 2, and so most likely has one too new for this table: a
  // currency changing its minor unit is rare and announced years ahead.
  return 2;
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
  const unsigned __int128 magnitude =
      total < 0 ? static_cast<unsigned __int128>(-total) : static_cast<unsigned __int128>(total);
  const unsigned __int128 hundredths = (magnitude + kBillion / 200) / (kBillion / 100);
  QString text = QString::number(static_cast<unsigned long long>(hundredths / 100)) + u'.' +
                 QString::number(static_cast<unsigned>(hundredths % 100)).rightJustified(2, u'0');
  if (total < 0 && hundredths != 0) text.prepend(u'-');
  return text + star;
}

QString formatStars(const td_api::StarAmount& amount) { return formatStars(amount.starCount, amount.nanostarCount); }

}  // namespace norvel
