#pragma once

// What links open. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::links {

// The instant view of a web page: "url" and "site_name".
inline constexpr char kInstantView[] = "links.instant_view";

}  // namespace norvel::routes::links
