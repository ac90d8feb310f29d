#pragma once

#include <QColor>
#include <QPixmap>

namespace norvel {

// The icon font's glyph `glyph` drawn `size` px square in `colour` on a transparent picture of
// device pixel ratio 2 (sharp on high-density screens), for a button's icon.
QPixmap glyphPixmap(char16_t glyph, const QColor& colour, int size);

}  // namespace norvel
