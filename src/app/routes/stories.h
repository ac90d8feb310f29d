#pragma once

// Stories. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::stories {

// The story posting flow; no parameters.
inline constexpr char kPost[] = "stories.post";

}  // namespace norvel::routes::stories
