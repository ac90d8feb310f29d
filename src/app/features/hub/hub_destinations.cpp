/*
 * Tells the destination table how to open each hub route. An entry is a function that takes its
 * arguments from the request, so registering creates no screen; one is made when its entry is
 * called. Most entries return a new widget as a page, while the movie player's is a coroutine that
 * lasts as long as the playing it waits for.
 */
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
  table.add<routes::home::HubTab>([](const RouteRequest<routes::home::HubTab>& request) -> QWidget* {
    return new HubTab(request.container, request.from, request.route.bottomInset);
  });
  table.add<routes::hub::Places>([](const RouteRequest<routes::hub::Places>& request) -> QWidget* {
    const std::optional<QString>& category = request.route.category;
    // An empty category counts as none, so the screen sees either a key with text or nullopt,
    // never an empty string.
    return new PlacesScreen(request.container, category && !category->isEmpty() ? category : std::nullopt,
                            request.from);
  });
  table.add<routes::hub::PlaceDetail>([](const RouteRequest<routes::hub::PlaceDetail>& request) -> QWidget* {
    return new PlaceDetailScreen(request.route.place, request.from);
  });
  table.add<routes::hub::Results>([](const RouteRequest<routes::hub::Results>& request) -> QWidget* {
    return new HubResultsScreen(request.container, request.route.title, request.route.query, request.from);
  });
  table.add<routes::hub::Movies>(screenPage<MoviesScreen>());
  table.add<routes::hub::MovieDetail>([](const RouteRequest<routes::hub::MovieDetail>& request) -> QWidget* {
    return new MovieDetailScreen(request.container, request.route.id, request.route.title, request.from);
  });
  // A flow rather than a page: the player goes on the root navigator, above the home's own.
  table.add<routes::hub::MoviePlayer>([](RouteRequest<routes::hub::MoviePlayer> request) -> QCoro::Task<void> {
    // The request is taken by value, so the coroutine keeps its own copy across the wait; a
    // reference could dangle once the caller has moved on.
    auto playing = openMoviePlayer(request.from, request.route.title, request.route.index);
    co_await playing;
  });
}

}  // namespace norvel
