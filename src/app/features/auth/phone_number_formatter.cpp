/*
 * Builds the phone field's displayed text from the new value alone; the old value is ignored.
 */
#include "app/features/auth/phone_number_formatter.h"

namespace norvel {

PhoneNumberFormatter::EditValue PhoneNumberFormatter::format(const EditValue&, const EditValue& newValue) const {
  QString result = phoneNumberText(newValue.text);
  if (result.isEmpty()) result = QStringLiteral("+");
  return {result, static_cast<int>(result.size())};
}

QString phoneCharactersOnly(const QString& text) {
  QString kept;
  for (const QChar c : text) {
    // Only ASCII digits and the plain space pass; tabs and digits of other scripts are dropped.
    if ((c >= u'0' && c <= u'9') || c == u'+' || c == u' ' || c == u'-' || c == u'(' || c == u')') kept.append(c);
  }
  return kept;
}

}  // namespace norvel
