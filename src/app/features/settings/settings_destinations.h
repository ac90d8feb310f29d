#pragma once

#include "app/widgets/destinations.h"

namespace norvel {

class DestinationTable;

// The names the settings pages open under (see destinations.h); none takes parameters unless
// said (kWallpaper and kProfileColours take an optional "chat_id"). The settings home and the
// four protection pages and notifications are registered here, the others by the areas that
// build them (addPrivacyDestinations, addAppearanceDestinations, addLanguageDestinations,
// addStorageDestinations, addFolderDestinations and the profile editing's own).
namespace settings_destinations {
inline constexpr char kMain[] = "settings.main";
inline constexpr char kPasscode[] = "settings.passcode";
inline constexpr char kFileGuard[] = "settings.file_guard";
inline constexpr char kLinkSafety[] = "settings.link_safety";
inline constexpr char kAutoDelete[] = "settings.auto_delete";
// The profile editing page, and the profile photo change the camera of the settings home
// starts: both added by addEditProfileDestinations.
inline constexpr char kEditProfile[] = "settings.edit_profile";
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
// What the data and storage page opens (all added by addStorageDestinations, with kStorage and
// kCacheCleaner); kDownloads is also the home drawer's downloads panel.
inline constexpr char kNetworkUsage[] = "settings.network_usage";
inline constexpr char kAutosave[] = "settings.autosave";
inline constexpr char kWebBrowser[] = "settings.web_browser";
inline constexpr char kProxy[] = "settings.proxy";
inline constexpr char kStorageUsage[] = "settings.storage_usage";
inline constexpr char kDownloads[] = "settings.downloads";
inline constexpr char kWallpaper[] = "settings.wallpaper";
inline constexpr char kProfileColours[] = "settings.profile_colours";
// What the privacy and security home opens besides its own pages.
inline constexpr char kBlockedUsers[] = "settings.blocked_users";
inline constexpr char kCloseFriends[] = "settings.close_friends";
inline constexpr char kNewChatPrivacy[] = "settings.new_chat_privacy";
inline constexpr char kGiftPrivacy[] = "settings.gift_privacy";
inline constexpr char kConnectedWebsites[] = "settings.connected_websites";
inline constexpr char kTwoStep[] = "settings.two_step";
// The editor of one privacy setting; parameter "key", the privacy key ("phone", "status", ...).
inline constexpr char kPrivacyRules[] = "settings.privacy_rules";
}  // namespace settings_destinations

// The destination of a page built as Screen(container, the view it opens from).
template <typename Screen>
Destination pageDestination() {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    return new Screen(request.container, request.from);
  };
  return destination;
}

// Registers the settings home, the passcode, file guard, link safety, auto-delete and
// notification pages in `table`.
void addSettingsDestinations(DestinationTable& table);

}  // namespace norvel
