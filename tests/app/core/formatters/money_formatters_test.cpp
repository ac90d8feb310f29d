#include "app/core/formatters/money_formatters.h"

#include "formatter_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace norvel::testing {
namespace {

// Russian and Uzbek group thousands with a no-break space.
const QString nbsp(QChar(0x00A0));

TEST(Money, UsesTheCurrencysOwnDecimalsAndTheLanguagesSeparators) {
  struct Case {
    std::int64_t amount;
    const char* currency;
    const char* language;
    QString text;
  };
  const Case cases[] = {
      {1299, "USD", "en", "12.99 USD"},
      {1299, "USD", "ru", "12,99 USD"},
      {1299, "JPY", "en", "1,299 JPY"},
      {1299, "JPY", "ru", "1" + nbsp + "299 JPY"},
      {1299, "KWD", "en", "1.299 KWD"},
      {1299, "UZS", "en", "12.99 UZS"},
      {1299, "UZS", "uz", "12,99 UZS"},
      {123456789, "UZS", "uz", "1" + nbsp + "234" + nbsp + "567,89 UZS"},
      {5, "USD", "en", "0.05 USD"},
      {5, "KWD", "en", "0.005 KWD"},
      {0, "EUR", "en", "0.00 EUR"},
      {-1999, "USD", "en", "-19.99 USD"},
      // The largest amount keeps every digit: no double on the way.
      {std::numeric_limits<std::int64_t>::max(), "USD", "en", "92,233,720,368,547,758.07 USD"},
      {50, "XTR", "en", "50 \u2B50"},
      {1999, "usd", "en", "1999 usd"},  // not a currency code: the amount as it came
      {1999, "US1", "ru", "1999 US1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatMoney(c.amount, QString::fromLatin1(c.currency), QString::fromLatin1(c.language)), c.text)
        << c.amount << ' ' << c.currency << ' ' << c.language;
  }
}

// Every currency the Bot API accepts for payments, the eleven whose display digits in ICU are not
// their ISO 4217 minor units, and XTR: the digits the amounts are counted in.
TEST(Money, ExponentsAreTheIso4217MinorUnits) {
  const char* const zero[] = {"CLP", "ISK", "JPY", "KRW", "PYG", "UGX", "VND"};
  const char* const two[] = {
      "AED", "AFN", "ALL", "AMD", "ARS", "AUD", "AZN", "BAM", "BDT", "BGN", "BND", "BOB", "BRL", "BYN", "CAD", "CHF",
      "CNY", "COP", "CRC", "CZK", "DKK", "DOP", "DZD", "EGP", "ETB", "EUR", "GBP", "GEL", "GTQ", "HKD", "HNL", "HRK",
      "HUF", "IDR", "ILS", "INR", "JMD", "KES", "KGS", "KZT", "LBP", "LKR", "MAD", "MDL", "MNT", "MUR", "MVR", "MXN",
      "MYR", "MZN", "NGN", "NIO", "NOK", "NPR", "NZD", "PAB", "PEN", "PHP", "PKR", "PLN", "QAR", "RON", "RSD", "RUB",
      "SAR", "SEK", "SGD", "THB", "TJS", "TRY", "TTD", "TWD", "TZS", "UAH", "USD", "UYU", "UZS", "YER", "ZAR",
      // Not among the payment currencies, but ICU counts them in whole units.
      "IRR", "LAK", "MMK", "SOS", "SYP"};
  const char* const three[] = {"BHD", "IQD", "JOD", "KWD", "LYD", "OMR", "TND"};
  for (const char* code : zero) EXPECT_EQ(currencyExponent(QString::fromLatin1(code)), 0) << code;
  for (const char* code : two) EXPECT_EQ(currencyExponent(QString::fromLatin1(code)), 2) << code;
  for (const char* code : three) EXPECT_EQ(currencyExponent(QString::fromLatin1(code)), 3) << code;
}

TEST(Money, AThousandSmallestUnitsReadInTheCurrencysMinorUnit) {
  const struct {
    const char* currency;
    const char* text;
  } cases[] = {
      {"AFN", "10.00 AFN"},
      {"ALL", "10.00 ALL"},
      {"IQD", "1.000 IQD"},
      {"IRR", "10.00 IRR"},
      {"LAK", "10.00 LAK"},
      {"LBP", "10.00 LBP"},
      {"MMK", "10.00 MMK"},
      {"RSD", "10.00 RSD"},
      {"SOS", "10.00 SOS"},
      {"SYP", "10.00 SYP"},
      {"YER", "10.00 YER"},
      {"JPY", "1,000 JPY"},
      {"KRW", "1,000 KRW"},
      {"KWD", "1.000 KWD"},
      {"BHD", "1.000 BHD"},
      {"USD", "10.00 USD"},
      {"EUR", "10.00 EUR"},
      // A code the table does not know (a new currency) reads with two digits, as nearly every
      // currency of ISO 4217 does.
      {"QQQ", "10.00 QQQ"},
      {"XTR", "1000 \u2B50"},  // stars are whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatMoney(1000, QString::fromLatin1(c.currency), u"en"), QString::fromUtf8(c.text)) << c.currency;
  }
}

TEST(Money, ExponentsComeFromTheCurrencyData) {
  EXPECT_EQ(currencyExponent(u"USD"), 2);
  EXPECT_EQ(currencyExponent(u"JPY"), 0);
  EXPECT_EQ(currencyExponent(u"KWD"), 3);
  EXPECT_EQ(currencyExponent(u"BHD"), 3);
  EXPECT_EQ(currencyExponent(u"usd"), -1);
  EXPECT_EQ(currencyExponent(u"USDT"), -1);
}

TEST(Ton, ShowsTwoDecimalsRoundedFromTheIntegers) {
  struct Case {
    std::int64_t nanos;
    const char* text;
  };
  const Case cases[] = {
      {1'234'567'890, "1.23 TON"},
      {1'235'000'000, "1.24 TON"},
      {1'234'999'999, "1.23 TON"},
      {999'999'999, "1.00 TON"},
      {0, "0.00 TON"},
      {4'999'999, "0.00 TON"},
      {-1'500'000'000, "-1.50 TON"},
      {-4'000'000, "0.00 TON"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036.85 TON"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTon(c.nanos), QString::fromUtf8(c.text)) << c.nanos;
  EXPECT_EQ(formatTon(2'000'000'000, u"XTON"), "2.00 XTON");
}

TEST(Crypto, IsWrittenInItsShortestDecimalForm) {
  struct Case {
    std::int64_t nanos;
    const char* text;
  };
  const Case cases[] = {
      {1'500'000'000, "1.5"},
      {2'000'000'000, "2.0"},
      {1, "0.000000001"},
      {0, "0.0"},
      {123'456'789'012, "123.456789012"},
      {-250'000'000, "-0.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatCryptoAmount(c.nanos), QString::fromUtf8(c.text)) << c.nanos;
}

TEST(Stars, ShowHundredthsOnlyWithANanostarPart) {
  struct Case {
    std::int64_t stars;
    std::int64_t nanos;
    const char* text;
  };
  const Case cases[] = {
      {12, 0, "12 \u2B50"},
      {12, 50'000'000, "12.05 \u2B50"},
      {0, 7'000'000, "0.01 \u2B50"},      // rounded from 0.7 hundredths
      {12, 1'000'000, "12.00 \u2B50"},    // a part too small for a hundredth still shows it is not whole
      {12, 995'000'000, "13.00 \u2B50"},  // hundredths that round to 100 carry into the stars
      {12, 994'999'999, "12.99 \u2B50"},
      {-12, -50'000'000, "-12.05 \u2B50"},
      {0, -7'000'000, "-0.01 \u2B50"},  // the sign survives below one star
      {-3, 0, "-3 \u2B50"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatStars(c.stars, c.nanos), QString::fromUtf8(c.text)) << c.stars << ' ' << c.nanos;
  }
  td_api::StarAmount amount;
  amount.starCount = 7;
  amount.nanostarCount = 250'000'000;
  EXPECT_EQ(formatStars(amount), QString::fromUtf8("7.25 \u2B50"));
}

}  // namespace
}  // namespace norvel::testing
