#pragma once

// What a plug-in library calls on the registrar it was handed: velq_engine.dll's side of a
// registration. Kept apart from engine_embedding.h so that a plug-in compiles without the
// Windows headers.

#ifndef VELQ_ENGINE_API
#define VELQ_ENGINE_API __declspec(dllimport)
#endif

extern "C" {

struct VelqPluginRegistrar;

// Registers the plug-in `plugin_name` with the engine under `registrar`. The engine takes it
// only when the registrar is the one it keeps for that name, and writes one line on the
// standard error stream either way.
VELQ_ENGINE_API void VelqPluginRegistrarPublish(VelqPluginRegistrar* registrar, const char* plugin_name);

}  // extern "C"
