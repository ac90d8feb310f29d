#pragma once

// The calls `velq` makes into the UI engine's Windows embedding library, velq_engine.dll,
// which the program imports at load time. The library (engine/velq_engine.cpp) defines
// VELQ_ENGINE_API as its export before it includes this file.

#include <windows.h>

#ifndef VELQ_ENGINE_API
#define VELQ_ENGINE_API __declspec(dllimport)
#endif

extern "C" {

struct VelqEngine;
struct VelqViewController;
struct VelqView;
struct VelqPluginRegistrar;

// What the engine runs: the three paths (UTF-16), the entry point (null: the module's
// default) and the entry point's UTF-8 arguments.
struct VelqEngineProject {
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* app_module_path;
  const char* entrypoint;
  int entrypoint_argc;
  const char** entrypoint_argv;
};

using VelqFrameCallback = void (*)(void* context);

VELQ_ENGINE_API VelqEngine* VelqEngineCreate(const VelqEngineProject* project);
// The controller takes over `engine`.
VELQ_ENGINE_API VelqViewController* VelqViewControllerCreate(int width, int height, VelqEngine* engine);
VELQ_ENGINE_API VelqEngine* VelqViewControllerGetEngine(VelqViewController* controller);
VELQ_ENGINE_API VelqView* VelqViewControllerGetView(VelqViewController* controller);
VELQ_ENGINE_API HWND VelqViewGetWindow(VelqView* view);
VELQ_ENGINE_API VelqPluginRegistrar* VelqEngineGetPluginRegistrar(VelqEngine* engine, const char* plugin_name);
VELQ_ENGINE_API void VelqEngineSetNextFrameCallback(VelqEngine* engine, VelqFrameCallback callback, void* context);
VELQ_ENGINE_API void VelqViewControllerForceRedraw(VelqViewController* controller);
// True when the engine handled the message; `result` then holds what the window returns.
VELQ_ENGINE_API bool VelqViewControllerHandleTopLevelMessage(VelqViewController* controller, HWND window, UINT message,
                                                             WPARAM wparam, LPARAM lparam, LRESULT* result);
VELQ_ENGINE_API void VelqEngineReloadSystemFonts(VelqEngine* engine);
VELQ_ENGINE_API UINT VelqGetDpiForMonitor(HMONITOR monitor);
VELQ_ENGINE_API void VelqEngineResyncOutputStreams();
// Shuts the engine down with the controller.
VELQ_ENGINE_API void VelqViewControllerDestroy(VelqViewController* controller);

}  // extern "C"
