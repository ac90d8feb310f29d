#pragma once

// What the engine asks of the application module it loads (EngineProject::appModulePath): one
// exported C function, resolved by name and called once on the UI thread, on the first turn of
// the event loop after the view controller exists (the Qt application object exists then):
//
//   int <entry point>(int argc, const char* const* argv)
//
// `argv` holds `argc` UTF-8 texts, EngineProject::entrypointArguments, and ends with a null.
// It returns 0 once its root view is in place; kNorvelAppHandedOver when a program already
// running on the same profile took over (the engine then ends the event loop with 0); any other
// value when the module cannot start (the engine then ends it with 1).
// The module declares its entry point with NORVEL_APP_EXPORT; src/app/entry/app_entry.h
// declares `app`'s own.

#if defined(_WIN32)
#define NORVEL_APP_EXPORT __declspec(dllexport)
#else
#define NORVEL_APP_EXPORT __attribute__((visibility("default")))
#endif

// The entry point's type.
using NorvelAppEntryPoint = int (*)(int argc, const char* const* argv);

// The symbol the engine resolves when the project names none (EngineProject::entrypoint).
inline constexpr const char* kNorvelAppEntryPoint = "norvel_app_main";

// The program already running on the same profile took over.
inline constexpr int kNorvelAppHandedOver = 10;
// Another program holds the same profile and did not take the request in time: this one does
// not start beside it.
inline constexpr int kNorvelAppProfileBusy = 11;
// The profile's lock cannot be made, so nothing keeps a second program off its data: this one
// does not start (the user was told why).
inline constexpr int kNorvelAppProfileUnusable = 12;
