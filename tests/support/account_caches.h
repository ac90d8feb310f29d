#pragma once

#include "support/account_cache_access.h"

namespace norvel::testing {

// The writable caches of `account`.
inline auto& cachesOf(TelegramAccount& account) { return AccountCacheAccess::of(account); }

}  // namespace norvel::testing
