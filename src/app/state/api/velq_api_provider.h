#pragma once

#include "app/core/api/velq_api.h"
#include "app/state/holder_container.h"

#include <memory>

namespace norvel {

// The one VelqApi of the process: created on the first read with the secure store and clock
// main provides (secureStoreProvider, clockProvider) and the build's server address; every later read gets the same instance,
// and switching the messaging account does not touch it. Tests override it with a client
// pointed at their own server.
extern const Provider<std::shared_ptr<VelqApi>> velqApiProvider;

}  // namespace norvel
