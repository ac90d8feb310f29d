#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the folder list (routes::settings::Folders), the tab menu (routes::home::FolderMenu),
// the folder picker of a chat's menu (routes::home::AddChatToFolder) and the folder pages
// (routes/folders.h).
void addFolderDestinations(DestinationTable& table);

}  // namespace norvel
