#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <memory>

namespace norvel {

// TDLib's information on a phone number prefix (digits only), answered synchronously and
// offline on the calling thread. Null for an empty prefix and whenever TDLib gives no
// PhoneNumberInfo (an error, no library, any other failure).
std::shared_ptr<const td_api::PhoneNumberInfo> phoneInfo(const QString& prefix);

// Formats the phone field as the user types: "+", the calling code and TDLib's grouping of
// the national digits once they fill a complete group, else "+" and the digits; the cursor
// goes to the end. Keeps no state.
class PhoneNumberFormatter {
 public:
  struct EditValue {
    QString text;
    int cursor = 0;
  };
  EditValue format(const EditValue& oldValue, const EditValue& newValue) const;
};

// The characters a phone field lets through: digits, "+", blanks, "-", "(" and ")".
QString phoneCharactersOnly(const QString& text);

}  // namespace norvel
