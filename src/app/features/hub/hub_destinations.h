#pragma once

#include "app/core/api/movie_models.h"
#include "app/core/api/place_models.h"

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
// The movies catalogue; no parameters.
inline const QString movies = QStringLiteral("hub.movies");
// One film's or series' page: "id" (the title's id) and "title" (the MovieTitle of the
// catalogue, shown until the full record is in).
inline const QString movieDetail = QStringLiteral("hub.movie_detail");
// The full-screen player of a title's videos: "title" (a MovieTitle) and "index" (int, the
// video of its `videos` to start with). Its route completes when the player closes.
inline const QString moviePlayer = QStringLiteral("hub.movie_player");

}  // namespace norvel::hub_destination

Q_DECLARE_METATYPE(norvel::Place)
Q_DECLARE_METATYPE(norvel::MovieTitle)

namespace norvel {

class DestinationTable;

// Adds the hub tab (under the home's name), the places list, the place details, the theme
// results, and the movies catalogue, a title's page and the player.
void addHubDestinations(DestinationTable& table);

}  // namespace norvel
