#pragma once

// The registration functions of the native plug-in libraries that `velq` imports, one library
// each (plugins/: <name>_plugin.dll); each takes the registrar the engine gave for the
// plug-in's name. A plug-in library defines VELQ_PLUGIN_API as its export before it includes
// this file.

#ifndef VELQ_PLUGIN_API
#define VELQ_PLUGIN_API __declspec(dllimport)
#endif

extern "C" {

struct VelqPluginRegistrar;

VELQ_PLUGIN_API void EmojiPickerPluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void FileSelectorPluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void FirebaseCorePluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void SecureStoragePluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void WebRtcPluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void GallerySaverPluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void GeolocationPluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void AudioRecorderPluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void SharePluginRegister(VelqPluginRegistrar* registrar);
VELQ_PLUGIN_API void UrlLauncherPluginRegister(VelqPluginRegistrar* registrar);

}  // extern "C"
