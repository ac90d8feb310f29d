/*
 * Renders a glyph into a square transparent pixmap, or returns the one an earlier call with the
 * same glyph, colour and size left in the cache.
 */
#include "app/widgets/glyph_pixmap.h"

#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"

#include <QPainter>
#include <QPixmapCache>
#include <QRectF>

namespace norvel {

QPixmap glyphPixmap(Icon glyph, const QColor& colour, int size) {
  const qreal ratio = 2.0;
  // Drawn once per glyph, colour and size, kept in Qt's bounded picture cache.
  const QString key =
      QStringLiteral("norvel.glyph/%1/%2/%3").arg(static_cast<int>(glyph)).arg(colour.rgba(), 0, 16).arg(size);
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  // A size of 16 gives 32 x 32 real pixels, still painted in 16 x 16 coordinates.
  picture = QPixmap(QSize(size, size) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, glyph, QRectF(0, 0, size, size), colour);
  }
  QPixmapCache::insert(key, picture);
  return picture;
}

}  // namespace norvel
