#pragma once

// The names under which the platform services take their registrars, and under which `app`
// finds them with velq::engine::plugin(name).

#include <string_view>

namespace velq::engine::plugins {

inline constexpr std::string_view kEmojiPicker = "emoji_picker";
inline constexpr std::string_view kFileSelector = "file_selector";
inline constexpr std::string_view kFirebaseCore = "firebase_core";
inline constexpr std::string_view kSecureStorage = "secure_storage";
inline constexpr std::string_view kWebRtc = "webrtc";
inline constexpr std::string_view kGallerySaver = "gallery_saver";
inline constexpr std::string_view kGeolocation = "geolocation";
inline constexpr std::string_view kAudioRecorder = "audio_recorder";
inline constexpr std::string_view kCrashReporting = "crash_reporting";
inline constexpr std::string_view kShare = "share";
inline constexpr std::string_view kUrlLauncher = "url_launcher";
// The window's picture-in-picture mode for gallery videos (its method channel).
inline constexpr std::string_view kPictureInPicture = "picture_in_picture";

}  // namespace velq::engine::plugins
