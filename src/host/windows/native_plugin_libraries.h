#pragma once

// The registration functions of the native plug-in libraries that `velq` imports, one each;
// each takes the registrar the engine gave for the plug-in's name.

#include "host/windows/engine_embedding.h"

extern "C" {

__declspec(dllimport) void EmojiPickerPluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void FileSelectorPluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void FirebaseCorePluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void SecureStoragePluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void WebRtcPluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void GallerySaverPluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void GeolocationPluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void AudioRecorderPluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void SharePluginRegister(VelqPluginRegistrar* registrar);
__declspec(dllimport) void UrlLauncherPluginRegister(VelqPluginRegistrar* registrar);

}  // extern "C"
