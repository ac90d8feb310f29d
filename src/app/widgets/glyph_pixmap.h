#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QPixmap>

namespace norvel {

// The icon `glyph` drawn `size` px square in `colour` on a transparent picture of
// device pixel ratio 2 (sharp on high-density screens), for a button's icon.
QPixmap glyphPixmap(Icon glyph, const QColor& colour, int size);

}  // namespace norvel
