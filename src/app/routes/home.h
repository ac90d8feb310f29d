#pragma once

#include "app/core/ids.h"

#include <QString>

#include <optional>

// What the home shows (widgets/destinations.h: open(from, Route{...})): pages, pieces the home
// embeds (makePage; a box of no size while nothing is registered) and sheets.
namespace norvel::routes::home {

// The tab pages end `bottomInset` pixels above the bottom (the floating bar's room).
struct HubTab {
  static constexpr char kName[] = "home.hub_tab";
  int bottomInset = 0;
};
struct ContactsTab {
  static constexpr char kName[] = "home.contacts_tab";
  int bottomInset = 0;
};
struct ProfileTab {
  static constexpr char kName[] = "home.profile_tab";
  int bottomInset = 0;
};
// A chat opened where chats open (openChat, features/home/open_chat.h): in the wide home's chat
// pane, else as a page; at `message` when one is given. For the views below the home (message
// contents, bot buttons) that name a chat to go to.
struct OpenChat {
  static constexpr char kName[] = "home.open_chat";
  ChatId chat;
  std::optional<MessageId> message;
};
// The contacts list as the picker of a new message.
struct NewMessage {
  static constexpr char kName[] = "home.new_message";
};
// The search page with `query` in its field.
struct Search {
  static constexpr char kName[] = "home.search";
  QString query;
};
// The drawer, a sheet.
struct Drawer {
  static constexpr char kName[] = "home.drawer";
};
// The menu of the folder tab of the list `listKey`, shown as `label`; a sheet.
struct FolderMenu {
  static constexpr char kName[] = "home.folder_menu";
  QString listKey;
  QString label;
};
// A piece above the main list.
struct UnconfirmedSessionBanner {
  static constexpr char kName[] = "home.unconfirmed_session_banner";
};
// A piece above the main list.
struct SuggestedActionBanner {
  static constexpr char kName[] = "home.suggested_action_banner";
};
// A piece above the main list.
struct TermsOfServiceWatcher {
  static constexpr char kName[] = "home.terms_of_service_watcher";
};
// A piece above the main list.
struct StoriesBar {
  static constexpr char kName[] = "home.stories_bar";
};
// A piece in the home's app bar.
struct StoriesStack {
  static constexpr char kName[] = "home.stories_stack";
};
// A piece: the ghost-mode button; `disc` for the narrow app bar (its ink), else the wide
// header's hint-coloured button.
struct GhostButton {
  static constexpr char kName[] = "home.ghost_button";
  bool disc = false;
};
// A sheet.
struct AccountSwitcher {
  static constexpr char kName[] = "home.account_switcher";
};
// The consent question of profile sharing, a sheet.
struct ProfileSharingConsent {
  static constexpr char kName[] = "home.profile_sharing_consent";
};
// The menu of `chat`'s row in the list `listKey`.
struct ChatActions {
  static constexpr char kName[] = "home.chat_actions";
  ChatId chat;
  QString listKey;
};
// A chat's profile, a sheet.
struct ChatInfo {
  static constexpr char kName[] = "home.chat_info";
  ChatId chat;
};
// The folder picker of a chat's menu; the menu offers its row only once it is registered.
struct AddChatToFolder {
  static constexpr char kName[] = "home.add_chat_to_folder";
  ChatId chat;
};

}  // namespace norvel::routes::home
