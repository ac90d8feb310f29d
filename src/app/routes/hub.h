#pragma once

#include "app/core/api/movie_models.h"
#include "app/core/api/place_models.h"

#include <QString>

#include <optional>

// The hub's screens (widgets/destinations.h: open(from, Route{...})); records travel as the
// values they are (Place, MovieTitle).
namespace norvel::routes::hub {

// The user's own shops and ads.
struct Business {
  static constexpr char kName[] = "hub.business";
};
// The moderation panel, or its login without a stored key.
struct AdminPanel {
  static constexpr char kName[] = "hub.admin_panel";
};
// The strip of banners at the top of the hub, a piece to embed.
struct Banners {
  static constexpr char kName[] = "hub.banners";
};
// The places list of `category` (a place category key), without one of all categories.
struct Places {
  static constexpr char kName[] = "hub.places";
  std::optional<QString> category;
};
// One place's details.
struct PlaceDetail {
  static constexpr char kName[] = "hub.place_detail";
  Place place;
};
// Public chats found for a theme.
struct Results {
  static constexpr char kName[] = "hub.results";
  QString title;
  QString query;
};
// The movies catalogue.
struct Movies {
  static constexpr char kName[] = "hub.movies";
};
// One film's or series' page: `id` and the `title` shown until the full record is in.
struct MovieDetail {
  static constexpr char kName[] = "hub.movie_detail";
  QString id;
  MovieTitle title;
};
// The player of `title`'s videos from the one at `index`; completes when it closes.
struct MoviePlayer {
  static constexpr char kName[] = "hub.movie_player";
  MovieTitle title;
  int index = 0;
};

}  // namespace norvel::routes::hub
