#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The folder pages, opened by name (widgets/destinations.h) from the folder list, the tab menu
// and the home's slots.
namespace folder_destination {
// The editor of one folder; "folder_id" optional: without it a new folder is made.
inline const QString edit = QStringLiteral("folders.edit");
// The invite links of a folder: "folder_id" and "name" (its shown name, the page's title).
inline const QString links = QStringLiteral("folders.links");
// The pinned chats of a list in order: "list_key" ("main" or "folder:" and an id).
inline const QString pinnedOrder = QStringLiteral("folders.pinned_order");
}  // namespace folder_destination

// Registers the folder list under settings_destinations::kFolders (replacing its placeholder),
// the tab menu under home_destination::folderMenu, the folder picker of a chat's menu under
// home_destination::addChatToFolder and the pages above. Called after addSettingsDestinations
// and addHomeDestinations.
void addFolderDestinations(DestinationTable& table);

}  // namespace norvel
