#pragma once

#include "app/state/telegram/telegram_account.h"

namespace norvel {

// The tests' own access to an account's caches, to set a scene up without an update: the
// program reads them only through the account's const views.
struct AccountCacheAccess {
  static auto& of(TelegramAccount& account) { return account.caches_; }
};

}  // namespace norvel

namespace norvel::testing {

// The writable caches of `account`.
inline auto& cachesOf(TelegramAccount& account) { return AccountCacheAccess::of(account); }

}  // namespace norvel::testing
