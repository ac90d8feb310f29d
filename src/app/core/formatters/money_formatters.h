#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace norvel {

// The texts of amounts of money, TON and stars. Amounts arrive as integers in the smallest unit
// and are written from those integers (never through a double), so no amount is rounded twice.
// Pure functions; any thread.

// The digits after the point of the ISO 4217 currency `code`: its minor unit in ISO 4217 list
// one, which is the smallest unit Telegram's amounts are in (JPY 0, USD 2, KWD 3, and 2 for a
// code the list does not hold); -1 when `code` is not three Latin capitals.
int currencyExponent(QStringView code);

// `amount` in the smallest unit of `currency`, with the currency's own decimals and the
// separators of `language` ("uz", "ru", "en"), a blank and the code: 1299 USD gives "12.99 USD"
// in English and "12,99 USD" in Russian, 1299 JPY "1,299 JPY", 1299 KWD "1.299 KWD". Stars (XTR)
// read as formatStars of whole stars; a code that is not a currency shows the amount unchanged.
QString formatMoney(std::int64_t amount, QStringView currency, QStringView language);

// TON in billionths with exactly two decimals (half a hundredth rounded away from zero), a blank
// and `currency`: 1,234,567,890 gives "1.23 TON".
QString formatTon(std::int64_t nanos, QStringView currency = u"TON");

// A cryptocurrency amount in billionths in its shortest decimal form, a whole amount keeping one
// zero: 1,500,000,000 gives "1.5", 2,000,000,000 "2.0", 1 "0.000000001".
QString formatCryptoAmount(std::int64_t nanos);

// Whole stars, then, when the nanostar part is not 0, the hundredths of a star in two digits,
// and " ⭐": 12 stars give "12 ⭐", 12 stars and 50,000,000 nanostars "12.05 ⭐". Hundredths that
// round up to a whole star carry into it (12.996 gives "13.00 ⭐"); a negative amount keeps its
// sign even below one star.
QString formatStars(std::int64_t stars, std::int64_t nanostars);
QString formatStars(const td_api::StarAmount& amount);

}  // namespace norvel
