#include "app/features/auth/phone_number_formatter.h"

#include "app/core/tdlib/td_client.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

QString digitsOf(const QString& text) {
  QString digits;
  for (const QChar c : text) {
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
    return nullptr;
  }
}

PhoneNumberFormatter::EditValue PhoneNumberFormatter::format(const EditValue&, const EditValue& newValue) const {
  const QString digits = digitsOf(newValue.text);
  if (digits.isEmpty()) return {QStringLiteral("+"), 1};
  QString result = u'+' + digits;
  if (const auto info = phoneInfo(digits)) {
    const QString code = QString::fromStdString(info->countryCallingCode);
    if (!code.isEmpty() && digits.startsWith(code)) {
      // TDLib writes the digits still to come as "-".
      const QString formatted = QString::fromStdString(info->formattedPhoneNumber);
      const qsizetype dash = formatted.indexOf(u'-');
      QString national = dash < 0 ? formatted : formatted.left(dash);
      while (!national.isEmpty() && national.back().isSpace()) national.chop(1);
      QString candidate = u'+' + code;
      if (!national.isEmpty()) candidate += u' ' + national;
      QString compact = national;
      compact.remove(u' ');
      if (compact.size() == digits.size() - code.size()) result = candidate;
    }
  }
  return {result, static_cast<int>(result.size())};
}

QString phoneCharactersOnly(const QString& text) {
  QString kept;
  for (const QChar c : text) {
    if ((c >= u'0' && c <= u'9') || c == u'+' || c == u' ' || c == u'-' || c == u'(' || c == u')') kept.append(c);
  }
  return kept;
}

}  // namespace norvel
