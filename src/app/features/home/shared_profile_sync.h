#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <functional>

namespace norvel {

// Uploads the signed-in user's shared profile when sharing is on; the maker's server area
// replaces the default, which does nothing. Not awaited by the shell.
using SharedProfileSync = std::function<void(ProviderContainer& container, const td_api::User& me)>;
extern const Provider<SharedProfileSync> sharedProfileSyncProvider;

}  // namespace norvel
