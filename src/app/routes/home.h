#pragma once

#include "app/core/ids.h"
#include "app/widgets/destinations.h"

#include <QString>
#include <QVariantMap>

// What the home shows. Pages (an app bar, a back arrow and a title), pieces to embed (a box of no
// size until replaced) and sheets (nothing opens until registered). The names open through
// openDestination (widgets/destinations.h); each says the parameters its factory reads.
namespace norvel::routes::home {

// The hub tab, a page; no parameters.
inline constexpr char kHubTab[] = "home.hub_tab";
// The contacts tab, a page; no parameters.
inline constexpr char kContactsTab[] = "home.contacts_tab";
// The own profile tab, a page; no parameters.
inline constexpr char kProfileTab[] = "home.profile_tab";
// The contacts list as the picker of a new message: "mode" ("compose").
inline constexpr char kNewMessage[] = "home.new_message";
// The search page: "query".
inline constexpr char kSearch[] = "home.search";
// The drawer, a sheet; no parameters.
inline constexpr char kDrawer[] = "home.drawer";
// The menu of a folder tab, a sheet: "list_key", "label".
inline constexpr char kFolderMenu[] = "home.folder_menu";
// A piece above the main list; no parameters.
inline constexpr char kUnconfirmedSessionBanner[] = "home.unconfirmed_session_banner";
// A piece above the main list; no parameters.
inline constexpr char kSuggestedActionBanner[] = "home.suggested_action_banner";
// A piece above the main list; no parameters.
inline constexpr char kTermsOfServiceWatcher[] = "home.terms_of_service_watcher";
// A piece above the main list; no parameters.
inline constexpr char kStoriesBar[] = "home.stories_bar";
// A piece in the home's app bar; no parameters.
inline constexpr char kStoriesStack[] = "home.stories_stack";
// A piece: the ghost-mode button; no parameters.
inline constexpr char kGhostButton[] = "home.ghost_button";
// A sheet; no parameters.
inline constexpr char kAccountSwitcher[] = "home.account_switcher";
// The consent question of profile sharing, a sheet; no parameters.
inline constexpr char kProfileSharingConsent[] = "home.profile_sharing_consent";
// A chat row's menu: "chat_id", "list_key".
inline constexpr char kChatActions[] = "home.chat_actions";
// A chat's profile, a sheet: "chat_id".
inline constexpr char kChatInfo[] = "home.chat_info";
// The folder picker of a chat's menu: "chat_id"; the menu offers its row only once it is
// registered.
inline constexpr char kAddChatToFolder[] = "home.add_chat_to_folder";

// Opens the menu of `chat`'s row in the list `listKey` (kChatActions).
inline QCoro::Task<std::optional<std::any>> openChatActions(QWidget* from, ChatId chat, const QString& listKey) {
  return openDestination(
      from, kChatActions,
      {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}, {QStringLiteral("list_key"), listKey}});
}
// Opens the profile sheet of `chat` (kChatInfo).
inline QCoro::Task<std::optional<std::any>> openChatInfo(QWidget* from, ChatId chat) {
  return openDestination(from, kChatInfo, {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}});
}
// Opens the folder picker for `chat` (kAddChatToFolder).
inline QCoro::Task<std::optional<std::any>> openAddChatToFolder(QWidget* from, ChatId chat) {
  return openDestination(from, kAddChatToFolder,
                         {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}});
}
// Opens the account-wide search page with `query` in its field (kSearch).
inline QCoro::Task<std::optional<std::any>> openSearch(QWidget* from, const QString& query) {
  return openDestination(from, kSearch, {{QStringLiteral("query"), query}});
}

}  // namespace norvel::routes::home
