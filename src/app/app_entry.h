#pragma once

// The one entry point of the application module. `velq` loads the module at run time and
// calls it on the UI thread, after the Qt application object exists. It puts the root view
// in place and returns 0; kNorvelAppHandedOver when a program already running on the same
// profile took over (this one then ends with 0 without showing its window); any other value
// when the application cannot start (kNorvelAppProfileBusy: that program holds the profile
// but did not answer). The host runs the event loop.
//
// `argv` holds `argc` UTF-8 texts: the command-line arguments after the program name.

#if defined(_WIN32)
#  define NORVEL_APP_EXPORT __declspec(dllexport)
#else
#  define NORVEL_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" NORVEL_APP_EXPORT int norvel_app_main(int argc, const char* const* argv);

inline constexpr int kNorvelAppHandedOver = 10;
// Another program holds the same profile and did not take the request in time: this one does
// not start beside it.
inline constexpr int kNorvelAppProfileBusy = 11;

// The symbol name `velq` resolves.
inline constexpr const char* kNorvelAppEntryPoint = "norvel_app_main";

#if defined(__cplusplus)
#  include <memory>
#  include <string>
#  include <vector>

namespace norvel {

class SecureStore;
struct Override;

// What a program that embeds the entry (rather than loading the module) may put in place of a
// process-wide service; unset members keep the platform's own. A test program uses it to run
// the real start-up on an in-memory secure store.
struct AppStartHooks {
  std::shared_ptr<SecureStore> secureStore;
  // The command-line arguments after the program name (UTF-8); a link among them is opened,
  // or handed to the program already running on the profile.
  std::vector<std::string> arguments;
  // Providers put in place on the root view's container after the program's own (a test
  // program's stand-ins for devices).
  std::vector<Override> overrides;
};

// norvel_app_main with `hooks`; the same return values.
int runNorvelApp(const AppStartHooks& hooks);

}  // namespace norvel
#endif
