/*
 * Connects the imported plug-in libraries to the engine: a registrar is fetched by plug-in name
 * and passed to that library's registration function.
 */
#include "host/windows/native_plugins.h"

#include "engine/plugin_names.h"
#include "host/windows/native_plugin_libraries.h"

#include <string>
#include <string_view>

namespace velq::host::windows {

namespace {

namespace names = velq::engine::plugins;

// The view need not end in a zero byte, so it is copied into a string; that temporary lives until
// the engine call has returned.
VelqPluginRegistrar* RegistrarFor(VelqEngine* engine, std::string_view name) {
  return VelqEngineGetPluginRegistrar(engine, std::string(name).c_str());
}

}  // namespace

void RegisterNativePlugins(VelqEngine* engine) {
  // Function and name must belong together: the engine accepts a plug-in only under the registrar
  // it keeps for that plug-in's name.
  EmojiPickerPluginRegister(RegistrarFor(engine, names::kEmojiPicker));
  FileSelectorPluginRegister(RegistrarFor(engine, names::kFileSelector));
  FirebaseCorePluginRegister(RegistrarFor(engine, names::kFirebaseCore));
  SecureStoragePluginRegister(RegistrarFor(engine, names::kSecureStorage));
  WebRtcPluginRegister(RegistrarFor(engine, names::kWebRtc));
  GallerySaverPluginRegister(RegistrarFor(engine, names::kGallerySaver));
  GeolocationPluginRegister(RegistrarFor(engine, names::kGeolocation));
  AudioRecorderPluginRegister(RegistrarFor(engine, names::kAudioRecorder));
  // The crash reporter has no native side to register; its registrar is still asked for.
  RegistrarFor(engine, names::kCrashReporting);
  SharePluginRegister(RegistrarFor(engine, names::kShare));
  UrlLauncherPluginRegister(RegistrarFor(engine, names::kUrlLauncher));
}

}  // namespace velq::host::windows
