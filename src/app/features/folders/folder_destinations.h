#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the folder list under routes::settings::kFolders (replacing its placeholder),
// the tab menu under routes::home::kFolderMenu, the folder picker of a chat's menu under
// routes::home::kAddChatToFolder and the folder pages (routes/folders.h). Called after addSettingsDestinations
// and addHomeDestinations.
void addFolderDestinations(DestinationTable& table);

}  // namespace norvel
