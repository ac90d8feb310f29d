#pragma once

namespace norvel {

class DestinationTable;

// Adds the hub tab (routes::home::HubTab), the places list, the place details, the theme
// results, and the movies catalogue, a title's page and the player.
void addHubDestinations(DestinationTable& table);

}  // namespace norvel
