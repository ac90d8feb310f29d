#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <memory>

namespace norvel {

// TDLib's information on a phone number prefix (digits only), answered synchronously and
// offline on the calling thread. Null for an empty prefix and whenever TDLib gives no
// PhoneNumberInfo (an error, no library, any other failure).
std::shared_ptr<const td_api::PhoneNumberInfo> phoneInfo(const QString& prefix);

// A phone number as it is shown: "+", the calling code and TDLib's grouping of the national
// digits ("+998 90 123 45 67") when TDLib knows the number's country and its grouping takes
// in every digit, else "+" and the digits as they are. Anything but digits in `number` (a
// "+", blanks, hyphens) is left out first; a number without digits is empty.
QString phoneNumberText(const QString& number);

}  // namespace norvel
