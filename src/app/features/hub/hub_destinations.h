#pragma once

#include "app/core/api/place_models.h"
#include "app/widgets/destinations.h"

#include <QMetaType>
#include <QString>

// The hub's screens by the names they are opened with (destinations.h), and what each reads of
// its parameters. The home's hub tab is the home's own name (home_destinations.h).
namespace norvel::hub_destination {

// The places list: "category" (a place category key), none for all categories.
inline const QString places = QStringLiteral("hub.places");
// One place's details: "place" (a Place).
inline const QString placeDetail = QStringLiteral("hub.place_detail");
// Public chats found for a theme: "title" and "query".
inline const QString results = QStringLiteral("hub.results");
// The movies catalogue; no parameters. Another area builds it; a titled page until then.
inline const QString movies = QStringLiteral("hub.movies");

}  // namespace norvel::hub_destination

Q_DECLARE_METATYPE(norvel::Place)

namespace norvel {

// Adds the hub tab (under the home's name), the places list, the place details, the theme
// results and the movies page's default.
void addHubDestinations(DestinationTable& table);

}  // namespace norvel
