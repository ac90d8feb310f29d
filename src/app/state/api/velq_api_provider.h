#pragma once

#include "app/core/api/velq_api.h"
#include "app/state/holder_container.h"

#include <memory>

namespace norvel {

// The process's one VelqApi. main makes it once, on the process's secure store and clock, and
// hands the same instance to every container it builds, so a restarted shell keeps the client
// and its tokens and switching the messaging account does not touch it. Reading it without
// that override fails (StateError); tests override it with a client pointed at their own server.
extern const Provider<std::shared_ptr<VelqApi>> velqApiProvider;

}  // namespace norvel
