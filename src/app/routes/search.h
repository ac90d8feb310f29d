#pragma once

// Search. The names open through openDestination (widgets/destinations.h); each says the parameters
// its factory reads.
namespace norvel::routes::search {

// The stories with a tag: "tag" (the query with its "#" or "$").
inline constexpr char kStoriesByTag[] = "search.stories_by_tag";

}  // namespace norvel::routes::search
