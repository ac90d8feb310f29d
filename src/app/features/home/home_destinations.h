#pragma once

namespace norvel {

class DestinationTable;

// Registers the home's own routes (routes/home.h): a chat row's menu (chat_actions_menu.h), the
// suggested-action banner, the ghost-mode button, the drawer and the account switcher. The other
// pieces and pages the home shows are registered by the areas that build them.
void addHomeDestinations(DestinationTable& table);

}  // namespace norvel
