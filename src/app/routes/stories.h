#pragma once

// Stories (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::stories {

// The story posting flow.
struct Post {
  static constexpr char kName[] = "stories.post";
};

}  // namespace norvel::routes::stories
