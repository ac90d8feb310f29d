/*
 * Draws a font code point as centred text between a save and a restore, so the caller's font, pen
 * and render hints come back unchanged.
 */
#include "app/widgets/icon_point.h"

#include "app/widgets/icons.h"

#include <QPainter>
#include <QString>

namespace norvel {

void paintIconPoint(QPainter& painter, IconPoint point, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, QString(QChar(point.code)));
  painter.restore();
}

}  // namespace norvel
