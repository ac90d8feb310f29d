#pragma once

// The one entry point of the application module, to the engine's contract (engine/app_module.h:
// the symbol, the thread, the arguments and the return values). `velq` loads the module and the
// engine calls it after the Qt application object exists. It puts the root view in place and
// returns 0; kNorvelAppHandedOver when a program already running on the same profile took over
// (this one then ends with 0 without showing its window); kNorvelAppProfileBusy when that
// program holds the profile but did not answer; kNorvelAppProfileUnusable when the profile's
// lock cannot be made (the user is told why); any other value when the application cannot
// start. The host runs the event loop.
//
// `argv` holds `argc` UTF-8 texts: the command-line arguments after the program name.

#include "engine/app_module.h"

extern "C" NORVEL_APP_EXPORT int norvel_app_main(int argc, const char* const* argv);

#if defined(__cplusplus)
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel {

class SecureStore;
struct Override;
namespace webrtc {
class MediaSourceFactory;
}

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
  // The devices of the process's call service (a test program's tones); empty: the machine's
  // own microphone, cameras and output.
  std::function<std::unique_ptr<webrtc::MediaSourceFactory>()> callSources;
  // Host addresses the calls gather candidates on beyond the ones the engine finds (UTF-8).
  std::vector<std::string> callAddresses;
};

// norvel_app_main with `hooks`; the same return values.
int runNorvelApp(const AppStartHooks& hooks);

}  // namespace norvel
#endif
