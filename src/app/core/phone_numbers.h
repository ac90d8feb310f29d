#pragma once

#include <QString>
#include <QStringList>

namespace norvel {

// The phone numbers written in a text, at most three distinct ones in the order they first
// appear, each as its digits only. A candidate is an optional "+", a digit, 6 to 18 digits,
// blanks, hyphens, parentheses or dots, and a digit, standing on its own (no letter, digit or
// "+" right before it, no letter or digit right after it). With "+" it is kept when it has 10
// to 15 digits. Without: 9 digits are a local Uzbek number (998 goes in front), 12 digits
// starting with 998 and 11 starting with 7 are kept, 11 starting with 89 become 7 and the
// other 10; anything else is not a phone number.
QStringList phoneNumbersIn(const QString& text);

// The most numbers phoneNumbersIn gives.
inline constexpr int kMaxPhoneNumbers = 3;

}  // namespace norvel
