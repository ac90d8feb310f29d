#pragma once

#include "app/core/api/movie_models.h"
#include "app/core/api/place_models.h"

#include <QMetaType>
#include <QString>

Q_DECLARE_METATYPE(norvel::Place)
Q_DECLARE_METATYPE(norvel::MovieTitle)

namespace norvel {

class DestinationTable;

// Adds the hub tab (routes::home::HubTab::kName), the places list, the place details, the theme
// results, and the movies catalogue, a title's page and the player.
void addHubDestinations(DestinationTable& table);

}  // namespace norvel
