#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"

class QWidget;

namespace norvel {

// A box of no size: what the home embeds where an area registered no piece.
QWidget* emptyHomePiece();

// Makes the page of `route` to embed in `from` (a tab page, a banner, a button): its area's
// maker, or a box of no size when nothing is registered or the maker fails (logged). Never
// throws.
template <RouteType Route>
QWidget* makeHomePiece(ProviderContainer& container, QWidget* from, Route route) {
  if (QWidget* made = makePage(container, from, std::move(route))) return made;
  return emptyHomePiece();
}

}  // namespace norvel
