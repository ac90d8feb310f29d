#pragma once

#include <QPointF>

class QPainter;

namespace norvel {

struct Theme;

// Draws a switch 44 x 24 whose right end is centred on `end`, on or off, at `alpha` (0..1): the
// switch of a settings row, for painted rows that draw their own.
void paintSwitch(QPainter& painter, QPointF end, bool on, const Theme& theme, double alpha = 1);

}  // namespace norvel
