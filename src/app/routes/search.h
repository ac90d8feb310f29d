#pragma once

#include <QString>

// Search (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::search {

// The stories with a tag: the query with its "#" or "$".
struct StoriesByTag {
  static constexpr char kName[] = "search.stories_by_tag";
  QString tag;
};

}  // namespace norvel::routes::search
