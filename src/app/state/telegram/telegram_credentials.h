#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvel {

// The application's identity on the messaging network, handed to TDLib with its parameters.
// An immutable value built by the configuration code.
struct TelegramCredentials {
  std::int64_t apiId = 0;
  std::string apiHash;

  // apiId at least 1 and apiHash exactly 32 lowercase hexadecimal digits.
  bool isValid() const;
};

// True for the phone numbers of TDLib's test data centres: an optional "+", 99966, one digit
// from 1 to 3, then exactly four digits.
bool isTestDcPhone(std::string_view phone);

}  // namespace norvel
