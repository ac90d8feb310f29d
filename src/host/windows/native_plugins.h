#pragma once

#include "host/windows/engine_embedding.h"

namespace velq::host::windows {

// Hands each native plug-in the registrar `engine` keeps for its name, in the fixed order.
void RegisterNativePlugins(VelqEngine* engine);

}  // namespace velq::host::windows
