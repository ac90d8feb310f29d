#include "app/features/hub/hub_destinations.h"

#include "app/features/hub/hub_results_screen.h"
#include "app/features/hub/hub_tab.h"
#include "app/features/hub/movie_detail_screen.h"
#include "app/features/hub/movie_player.h"
#include "app/features/hub/movies_screen.h"
#include "app/features/hub/place_detail_screen.h"
#include "app/features/hub/places_screen.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addHubDestinations(DestinationTable& table) {
  table.add<routes::home::HubTab>(Destination{[](const DestinationRequest& request) -> QWidget* {
              return new HubTab(request.container, request.from,
                                request.params.value(QStringLiteral("bottom_inset")).toInt());
            }});
  table.add<routes::hub::Places>(Destination{[](const DestinationRequest& request) -> QWidget* {
              const QString category = request.params.value(QStringLiteral("category")).toString();
              return new PlacesScreen(request.container,
                                      category.isEmpty() ? std::nullopt : std::optional<QString>(category),
                                      const_cast<QWidget*>(request.from));
            }});
  table.add<routes::hub::PlaceDetail>(Destination{[](const DestinationRequest& request) -> QWidget* {
              return new PlaceDetailScreen(request.params.value(QStringLiteral("place")).value<Place>(), request.from);
            }});
  table.add<routes::hub::Results>(Destination{[](const DestinationRequest& request) -> QWidget* {
              return new HubResultsScreen(request.container, request.params.value(QStringLiteral("title")).toString(),
                                          request.params.value(QStringLiteral("query")).toString(), request.from);
            }});
  table.add<routes::hub::Movies>(Destination{[](const DestinationRequest& request) -> QWidget* {
              return new MoviesScreen(request.container, request.from);
            }});
  table.add<routes::hub::MovieDetail>(Destination{[](const DestinationRequest& request) -> QWidget* {
              return new MovieDetailScreen(request.container, request.params.value(QStringLiteral("id")).toString(),
                                           request.params.value(QStringLiteral("title")).value<MovieTitle>(),
                                           request.from);
            }});
  // A flow rather than a page: the player goes on the root navigator, above the home's own.
  table.add<routes::hub::MoviePlayer>(Destination{.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
              auto playing =
                  openMoviePlayer(request.from, request.params.value(QStringLiteral("title")).value<MovieTitle>(),
                                  request.params.value(QStringLiteral("index")).toInt());
              co_await playing;
              co_return std::any(true);
            }});
}

}  // namespace norvel
