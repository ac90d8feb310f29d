#pragma once

#include "app/widgets/glyph_pixmap.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace norvel {

// The icons of the chat screen's menus, sheets and selection bar: the shared icons (icons.h),
// drawn in a colour of the theme filling their box (paintGlyph of settings_row.h, glyphPixmap).
using MessageGlyph = Icon;

// Draws the glyph filling `box`; `outlined` draws only its outline.
void paintGlyph(QPainter& painter, MessageGlyph glyph, const QRectF& box, const QColor& colour, bool outlined);

}  // namespace norvel
