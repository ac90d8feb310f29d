#pragma once

namespace norvel {

class DestinationTable;

// The names the settings pages open under (see destinations.h); only kWallpaper and
// kProfileColours take a parameter, an optional "chat_id".
// The settings home and the four protection pages are real; every other entry starts as a
// titled placeholder page that the area building the page replaces by adding its name again.
namespace settings_destinations {
inline constexpr char kMain[] = "settings.main";
inline constexpr char kPasscode[] = "settings.passcode";
inline constexpr char kFileGuard[] = "settings.file_guard";
inline constexpr char kLinkSafety[] = "settings.link_safety";
inline constexpr char kAutoDelete[] = "settings.auto_delete";
inline constexpr char kEditProfile[] = "settings.edit_profile";
// The profile photo change the camera of the settings home starts.
inline constexpr char kProfilePhoto[] = "settings.profile_photo";
inline constexpr char kAppearance[] = "settings.appearance";
inline constexpr char kPrivacy[] = "settings.privacy";
inline constexpr char kNotifications[] = "settings.notifications";
inline constexpr char kStorage[] = "settings.storage";
inline constexpr char kFolders[] = "settings.folders";
inline constexpr char kSessions[] = "settings.sessions";
inline constexpr char kPowerSaving[] = "settings.power_saving";
inline constexpr char kLanguage[] = "settings.language";
inline constexpr char kCacheCleaner[] = "settings.cache_cleaner";
inline constexpr char kWallpaper[] = "settings.wallpaper";
inline constexpr char kProfileColours[] = "settings.profile_colours";
}  // namespace settings_destinations

// Registers the settings home, the passcode, file guard, link safety and auto-delete pages and
// the defaults of the other settings pages in `table`.
void addSettingsDestinations(DestinationTable& table);

}  // namespace norvel
