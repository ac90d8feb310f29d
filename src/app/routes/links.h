#pragma once

#include <QString>

// What links open (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::links {

// The instant view of a web page.
struct InstantView {
  static constexpr char kName[] = "links.instant_view";
  QString url;
  QString siteName;
};

}  // namespace norvel::routes::links
