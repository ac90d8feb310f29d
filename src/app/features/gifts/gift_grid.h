#pragma once

#include <QString>

class QListView;
class QObject;

namespace norvel {

// A grid of gift tiles: a frameless icon-mode list of fixed, uniform cells that wrap with the
// width and scroll by pixel, without selection, tracking the pointer for the tiles' hover, its
// viewport unfilled (the page shows through) and watched by `viewportFilter`.
QListView* newGiftGrid(const QString& objectName, QObject* viewportFilter);

}  // namespace norvel
