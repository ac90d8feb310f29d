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
      {1'234'567'890, "1.23 TON"}, {1'235'000'000, "1.24 TON"}, {1'234'999'999, "1.23 TON"},
      {999'999'999, "1.00 TON"},   {0, "0.00 TON"},             {4'999'999, "0.00 TON"},
      {-1'500'000'000, "-1.50 TON"}, {-4'000'000, "0.00 TON"},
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
      {1'500'000'000, "1.5"}, {2'000'000'000, "2.0"}, {1, "0.000000001"}, {0, "0.0"},
      {123'456'789'012, "123.456789012"}, {-250'000'000, "-0.25"},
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
      {0, 7'000'000, "0.01 \u2B50"},       // rounded from 0.7 hundredths
      {12, 1'000'000, "12.00 \u2B50"},     // a part too small for a hundredth still shows it is not whole
      {12, 995'000'000, "13.00 \u2B50"},   // hundredths that round to 100 carry into the stars
      {12, 994'999'999, "12.99 \u2B50"},
      {-12, -50'000'000, "-12.05 \u2B50"},
      {0, -7'000'000, "-0.01 \u2B50"},     // the sign survives below one star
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
