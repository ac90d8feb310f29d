#include "app/widgets/glyph_pixmap.h"

#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"

#include <QPainter>
#include <QRectF>

namespace norvel {

QPixmap glyphPixmap(Icon glyph, const QColor& colour, int size) {
  const qreal ratio = 2.0;
  QPixmap picture(QSize(size, size) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, glyph, QRectF(0, 0, size, size), colour);
  return picture;
}

}  // namespace norvel
