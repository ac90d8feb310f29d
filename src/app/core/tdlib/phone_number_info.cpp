/*
 * Formats phone numbers for display with TDLib's offline number data. phoneNumberText() reduces
 * the input to digits, asks phoneInfo() about them and falls back to "+" and the bare digits
 * whenever the answer is absent or does not fit.
 */
#include "app/core/tdlib/phone_number_info.h"

#include "app/core/tdlib/td_client.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

QString digitsOf(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    // Only ASCII digits count; digits of other scripts are dropped like punctuation.
    if (c >= u'0' && c <= u'9') digits.append(c);
  }
  return digits;
}

}  // namespace

std::shared_ptr<const td_api::PhoneNumberInfo> phoneInfo(const QString& prefix) {
  if (prefix.isEmpty()) return nullptr;
  try {
    const std::optional<td_api::Json> answer =
        TdClient::executeStatic(td_api::GetPhoneNumberInfoSync(prefix.toStdString()));
    if (!answer) return nullptr;
    return td_api::as<td_api::PhoneNumberInfo>(td_api::ConvertExtensions::toTdObject(*answer));
  } catch (...) {
    // Any exception becomes null, so callers have a single failure case to handle.
    return nullptr;
  }
}

QString phoneNumberText(const QString& number) {
  const QString digits = digitsOf(number);
  if (digits.isEmpty()) return {};
  const auto info = phoneInfo(digits);
  if (!info) return u'+' + digits;
  const QString code = QString::fromStdString(info->countryCallingCode);
  if (code.isEmpty() || !digits.startsWith(code)) return u'+' + digits;
  // TDLib writes the digits still to come as "-".
  const QString formatted = QString::fromStdString(info->formattedPhoneNumber);
  // Everything from the first placeholder on is cut, then the blanks before it.
  const qsizetype dash = formatted.indexOf(u'-');
  QString national = dash < 0 ? formatted : formatted.left(dash);
  while (!national.isEmpty() && national.back().isSpace()) national.chop(1);
  QString compact = national;
  compact.remove(u' ');
  // No digit may get lost: 998901234567 has 12 digits and code 998 has 3, so "90 123 45 67" must
  // hold 9.
  if (national.isEmpty() || compact.size() != digits.size() - code.size()) return u'+' + digits;
  return u'+' + code + u' ' + national;
}

}  // namespace norvel
