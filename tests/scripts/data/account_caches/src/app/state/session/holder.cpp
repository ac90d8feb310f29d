// A holder that reaches for the tests' access.
auto& caches = AccountCacheAccess::of(*account);
