/*
 * Pure format checks on credentials and phone numbers, decided from the characters alone without
 * asking the network.
 */
#include "app/state/telegram/telegram_credentials.h"

namespace norvel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TelegramCredentials::isValid() const {
  if (apiId < 1) return false;
  if (apiHash.size() != 32) return false;
  for (const char c : apiHash) {
    if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

bool isTestDcPhone(std::string_view phone) {
  // At most one plus sign is dropped: "+9996621234" passes like "9996621234", while "++9996621234"
  // still has eleven characters and fails.
  if (!phone.empty() && phone.front() == '+') phone.remove_prefix(1);
  if (phone.size() != 10 || phone.substr(0, 5) != "99966") return false;
  if (phone[5] < '1' || phone[5] > '3') return false;
  for (const char c : phone.substr(6)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

}  // namespace norvel
