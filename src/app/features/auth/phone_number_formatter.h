#pragma once

#include "app/core/tdlib/phone_number_info.h"

#include <QString>

namespace norvel {

// Formats the phone field as the user types: the digits typed so far as phoneNumberText
// shows them (TDLib's grouping once the national digits fill a complete group), "+" alone
// while there are none; the cursor goes to the end. Keeps no state.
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
