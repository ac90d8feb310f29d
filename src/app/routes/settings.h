#pragma once

#include "app/core/ids.h"

#include <QString>

#include <optional>

// The settings pages, kept in one place so that every area opens them by the same route
// (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::settings {

// The settings home (also the home drawer's settings panel).
struct Main {
  static constexpr char kName[] = "settings.main";
};
struct Passcode {
  static constexpr char kName[] = "settings.passcode";
};
struct FileGuard {
  static constexpr char kName[] = "settings.file_guard";
};
struct LinkSafety {
  static constexpr char kName[] = "settings.link_safety";
};
struct AutoDelete {
  static constexpr char kName[] = "settings.auto_delete";
};
// The profile editing page.
struct EditProfile {
  static constexpr char kName[] = "settings.edit_profile";
};
// The change of the profile photo.
struct ProfilePhoto {
  static constexpr char kName[] = "settings.profile_photo";
};
// The chat settings.
struct Appearance {
  static constexpr char kName[] = "settings.appearance";
};
// The privacy and security home.
struct Privacy {
  static constexpr char kName[] = "settings.privacy";
};
struct Notifications {
  static constexpr char kName[] = "settings.notifications";
};
// Data and storage.
struct Storage {
  static constexpr char kName[] = "settings.storage";
};
// The folder list.
struct Folders {
  static constexpr char kName[] = "settings.folders";
};
struct Sessions {
  static constexpr char kName[] = "settings.sessions";
};
struct PowerSaving {
  static constexpr char kName[] = "settings.power_saving";
};
struct Language {
  static constexpr char kName[] = "settings.language";
};
struct CacheCleaner {
  static constexpr char kName[] = "settings.cache_cleaner";
};
struct NetworkUsage {
  static constexpr char kName[] = "settings.network_usage";
};
struct Autosave {
  static constexpr char kName[] = "settings.autosave";
};
struct WebBrowser {
  static constexpr char kName[] = "settings.web_browser";
};
struct Proxy {
  static constexpr char kName[] = "settings.proxy";
};
struct StorageUsage {
  static constexpr char kName[] = "settings.storage_usage";
};
// The downloads (also the home drawer's downloads panel).
struct Downloads {
  static constexpr char kName[] = "settings.downloads";
};
// The chat background: `chat`'s, else the app-wide one.
struct Wallpaper {
  static constexpr char kName[] = "settings.wallpaper";
  std::optional<ChatId> chat;
};
// The profile colours: `chat`'s, else the user's own.
struct ProfileColours {
  static constexpr char kName[] = "settings.profile_colours";
  std::optional<ChatId> chat;
};
struct BlockedUsers {
  static constexpr char kName[] = "settings.blocked_users";
};
struct CloseFriends {
  static constexpr char kName[] = "settings.close_friends";
};
struct NewChatPrivacy {
  static constexpr char kName[] = "settings.new_chat_privacy";
};
struct GiftPrivacy {
  static constexpr char kName[] = "settings.gift_privacy";
};
struct ConnectedWebsites {
  static constexpr char kName[] = "settings.connected_websites";
};
struct TwoStep {
  static constexpr char kName[] = "settings.two_step";
};
// The editor of one privacy setting: `key`, the privacy key ("phone", "status", ...).
struct PrivacyRules {
  static constexpr char kName[] = "settings.privacy_rules";
  QString key;
};

}  // namespace norvel::routes::settings
