#pragma once

// The hub's screens. Records travel in the parameters as QVariant values (Place, MovieTitle). The
// names open through openDestination (widgets/destinations.h); each says the parameters its factory
// reads.
namespace norvel::routes::hub {

// The user's own shops and ads; no parameters.
inline constexpr char kBusiness[] = "hub.business";
// The moderation panel, or its login without a stored key; no parameters.
inline constexpr char kAdminPanel[] = "hub.admin_panel";
// The strip of banners at the top of the hub, a piece to embed; no parameters.
inline constexpr char kBanners[] = "hub.banners";
// The places list: "category" (a place category key), none for all categories.
inline constexpr char kPlaces[] = "hub.places";
// One place's details: "place" (a Place).
inline constexpr char kPlaceDetail[] = "hub.place_detail";
// Public chats found for a theme: "title" and "query".
inline constexpr char kResults[] = "hub.results";
// The movies catalogue; no parameters.
inline constexpr char kMovies[] = "hub.movies";
// One film's or series' page: "id" (the title's id) and "title" (the MovieTitle shown until the
// full record is in).
inline constexpr char kMovieDetail[] = "hub.movie_detail";
// The player of a title's videos: "title" (a MovieTitle) and "index" (int, the video to start
// with); completes when it closes.
inline constexpr char kMoviePlayer[] = "hub.movie_player";

}  // namespace norvel::routes::hub
