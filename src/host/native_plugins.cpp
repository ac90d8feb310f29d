#include "host/native_plugins.h"

#include "engine/embedding.h"
#include "engine/plugin_names.h"
#include "host/plugins/platform_plugins.h"

#include <array>

namespace velq::host {

namespace {

namespace names = velq::engine::plugins;

template <class Service>
void publish(velq::engine::PluginRegistrar* registrar) {
  registrar->publish(new Service);
}

void publishUnavailable(velq::engine::PluginRegistrar* registrar) {
  registrar->publish(new UnavailablePlugin(
      QString::fromUtf8(registrar->name().data(), static_cast<qsizetype>(registrar->name().size()))));
}

// The push SDK's core and the crash reporter have no native side on this platform: their
// registrars are asked for and nothing is registered.
// The window manager offers no picture-in-picture mode to a desktop window: that service is
// registered as unavailable, and the gallery's request answers false.
constexpr std::array<NativePlugin, 12> kPlugins{{
    {names::kEmojiPicker, &publishUnavailable},
    {names::kFileSelector, &publish<FileSelectorPlugin>},
    {names::kFirebaseCore, nullptr},
    {names::kSecureStorage, &publish<SecureStoragePlugin>},
    {names::kWebRtc, &publishUnavailable},
    {names::kGallerySaver, &publish<GallerySaverPlugin>},
    {names::kGeolocation, &publishUnavailable},
    {names::kAudioRecorder, &publishUnavailable},
    {names::kCrashReporting, nullptr},
    {names::kShare, &publishUnavailable},
    {names::kUrlLauncher, &publish<UrlLauncherPlugin>},
    {names::kPictureInPicture, &publishUnavailable},
}};

}  // namespace

std::span<const NativePlugin> nativePlugins() { return kPlugins; }

void registerNativePlugins(velq::engine::Engine* engine) {
  for (const NativePlugin& plugin : kPlugins) {
    velq::engine::PluginRegistrar* registrar = velq::engine::pluginRegistrar(engine, plugin.name);
    if (registrar != nullptr && plugin.registerWith != nullptr) plugin.registerWith(registrar);
  }
}

}  // namespace velq::host
