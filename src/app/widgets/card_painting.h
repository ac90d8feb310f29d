#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;

// Pieces of cards and their rows painted by hand, for lists whose rows are painted (no widget
// per row) to look like the settings groups' widgets. UI thread.
namespace norvel {

struct Theme;

// One row's slice of a card painted row by row: straight sides, the top or bottom corners
// rounded by `radius` when asked.
QPainterPath cardSlicePath(const QRectF& box, bool top, bool bottom, double radius);

// The tick box of a check row in `box` (20 × 20): filled in the primary colour with a tick when
// `on`, else an outlined square; `alpha` fades it for a disabled row.
void paintCheckBox(QPainter& painter, const QRectF& box, bool on, const Theme& theme, double alpha = 1.0);

// The outline of the icon font's glyph `codePoint` filling `box`, as paintIconOutline draws a
// named one.
void paintGlyphOutline(QPainter& painter, char16_t codePoint, const QRectF& box, const QColor& colour);

}  // namespace norvel
