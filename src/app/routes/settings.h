#pragma once

// The settings pages. Kept in one place so that every area opens them by the same name. The names
// open through openDestination (widgets/destinations.h); each says the parameters its factory
// reads.
namespace norvel::routes::settings {

// The settings home (also the home drawer's settings panel); no parameters.
inline constexpr char kMain[] = "settings.main";
// No parameters.
inline constexpr char kPasscode[] = "settings.passcode";
// No parameters.
inline constexpr char kFileGuard[] = "settings.file_guard";
// No parameters.
inline constexpr char kLinkSafety[] = "settings.link_safety";
// No parameters.
inline constexpr char kAutoDelete[] = "settings.auto_delete";
// The profile editing page; no parameters.
inline constexpr char kEditProfile[] = "settings.edit_profile";
// The change of the profile photo; no parameters.
inline constexpr char kProfilePhoto[] = "settings.profile_photo";
// The chat settings; no parameters.
inline constexpr char kAppearance[] = "settings.appearance";
// The privacy and security home; no parameters.
inline constexpr char kPrivacy[] = "settings.privacy";
// No parameters.
inline constexpr char kNotifications[] = "settings.notifications";
// Data and storage; no parameters.
inline constexpr char kStorage[] = "settings.storage";
// The folder list; no parameters.
inline constexpr char kFolders[] = "settings.folders";
// No parameters.
inline constexpr char kSessions[] = "settings.sessions";
// No parameters.
inline constexpr char kPowerSaving[] = "settings.power_saving";
// No parameters.
inline constexpr char kLanguage[] = "settings.language";
// No parameters.
inline constexpr char kCacheCleaner[] = "settings.cache_cleaner";
// No parameters.
inline constexpr char kNetworkUsage[] = "settings.network_usage";
// No parameters.
inline constexpr char kAutosave[] = "settings.autosave";
// No parameters.
inline constexpr char kWebBrowser[] = "settings.web_browser";
// No parameters.
inline constexpr char kProxy[] = "settings.proxy";
// No parameters.
inline constexpr char kStorageUsage[] = "settings.storage_usage";
// The downloads (also the home drawer's downloads panel); no parameters.
inline constexpr char kDownloads[] = "settings.downloads";
// The chat background: "chat_id" optional (that chat's, else the app-wide one).
inline constexpr char kWallpaper[] = "settings.wallpaper";
// The profile colours: "chat_id" optional (that chat's, else the user's own).
inline constexpr char kProfileColours[] = "settings.profile_colours";
// No parameters.
inline constexpr char kBlockedUsers[] = "settings.blocked_users";
// No parameters.
inline constexpr char kCloseFriends[] = "settings.close_friends";
// No parameters.
inline constexpr char kNewChatPrivacy[] = "settings.new_chat_privacy";
// No parameters.
inline constexpr char kGiftPrivacy[] = "settings.gift_privacy";
// No parameters.
inline constexpr char kConnectedWebsites[] = "settings.connected_websites";
// No parameters.
inline constexpr char kTwoStep[] = "settings.two_step";
// The editor of one privacy setting: "key", the privacy key ("phone", "status", ...).
inline constexpr char kPrivacyRules[] = "settings.privacy_rules";

}  // namespace norvel::routes::settings
