#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the folder list under routes::settings::Folders::kName (replacing its placeholder),
// the tab menu under routes::home::FolderMenu::kName, the folder picker of a chat's menu under
// routes::home::AddChatToFolder::kName and the folder pages (routes/folders.h). Called after addSettingsDestinations
// and addHomeDestinations.
void addFolderDestinations(DestinationTable& table);

}  // namespace norvel
