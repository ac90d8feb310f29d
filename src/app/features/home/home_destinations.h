#pragma once

namespace norvel {

class DestinationTable;

// Adds the defaults of the screens the home shows but other areas build (routes/home.h, and the
// titled pages of what the settings home opens), which the area that builds a screen replaces
// by adding the same name again: pages (an app bar, its back arrow and a title), pieces (a box
// of no size until replaced) and sheets (nothing opens until registered, so a tap shows no empty
// panel). A chat row's menu is the home's own (chat_actions_menu.h), added with the defaults.
// Main calls it before the areas that replace them.
void addHomeDestinations(DestinationTable& table);

}  // namespace norvel
