#pragma once

#include <QColor>
#include <QPixmap>

#include "app/widgets/icons.h"

namespace norvel {

// The icon `glyph` drawn `size` px square in `colour` on a transparent picture of
// device pixel ratio 2 (sharp on high-density screens), for a button's icon.
QPixmap glyphPixmap(Icon glyph, const QColor& colour, int size);

}  // namespace norvel
