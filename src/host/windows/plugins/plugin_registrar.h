#pragma once

// What a plug-in library calls on the registrar it was handed: velq_engine.dll's side of a
// registration.

#include "host/windows/engine_embedding.h"

extern "C" {

// Registers the plug-in `plugin_name` with the engine under `registrar`. The engine takes it
// only when the registrar is the one it keeps for that name, and writes one line on the
// standard error stream either way.
VELQ_ENGINE_API void VelqPluginRegistrarPublish(VelqPluginRegistrar* registrar, const char* plugin_name);

}  // extern "C"
