#pragma once

#include "app/state/holder_container.h"

namespace norvel {

// Whether an administrator key of the maker's server is stored on this machine. No value while
// the secure store is read; a failed read is a failure, which readers take as "no key". Let go
// when nothing watches it, so the next view that asks reads the store again.
extern const AsyncProvider<bool> hasAdminKeyProvider;

}  // namespace norvel
