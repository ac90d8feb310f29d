#pragma once

// The calls `velq` makes into the UI engine's Windows embedding library, which the program
// imports at load time. Declared here from what the host needs of the library; the library
// itself is not part of this program.

#include <windows.h>

#include <cstdint>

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

__declspec(dllimport) VelqEngine* VelqEngineCreate(const VelqEngineProject* project);
// The controller takes over `engine`.
__declspec(dllimport) VelqViewController* VelqViewControllerCreate(int width, int height, VelqEngine* engine);
__declspec(dllimport) VelqEngine* VelqViewControllerGetEngine(VelqViewController* controller);
__declspec(dllimport) VelqView* VelqViewControllerGetView(VelqViewController* controller);
__declspec(dllimport) HWND VelqViewGetWindow(VelqView* view);
__declspec(dllimport) VelqPluginRegistrar* VelqEngineGetPluginRegistrar(VelqEngine* engine, const char* plugin_name);
__declspec(dllimport) void VelqEngineSetNextFrameCallback(VelqEngine* engine, VelqFrameCallback callback,
                                                          void* context);
__declspec(dllimport) void VelqViewControllerForceRedraw(VelqViewController* controller);
// True when the engine handled the message; `result` then holds what the window returns.
__declspec(dllimport) bool VelqViewControllerHandleTopLevelMessage(VelqViewController* controller, HWND window,
                                                                   UINT message, WPARAM wparam, LPARAM lparam,
                                                                   LRESULT* result);
__declspec(dllimport) void VelqEngineReloadSystemFonts(VelqEngine* engine);
__declspec(dllimport) UINT VelqGetDpiForMonitor(HMONITOR monitor);
__declspec(dllimport) void VelqEngineResyncOutputStreams();
// Shuts the engine down with the controller.
__declspec(dllimport) void VelqViewControllerDestroy(VelqViewController* controller);

}  // extern "C"
