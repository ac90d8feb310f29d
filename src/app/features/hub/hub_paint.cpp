#include "app/features/hub/hub_paint.h"

#include "app/widgets/icons.h"

#include <QPainterPath>

namespace norvel::hub_paint {

void glyph(QPainter& painter, Icon codePoint, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, iconText(codePoint));
  painter.restore();
}

void iconTile(QPainter& painter, const QRectF& box, double radius, const QColor& fill, Icon codePoint, double glyphSize,
              const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);
  painter.restore();
  const QRectF inner(box.center().x() - glyphSize / 2, box.center().y() - glyphSize / 2, glyphSize, glyphSize);
  glyph(painter, codePoint, inner, colour);
}

void spinner(QPainter& painter, const QRectF& box, double turn, const QColor& colour, double width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF ring = box.adjusted(width, width, -width, -width);
  painter.drawArc(ring, int(-turn * 360 * 16), 270 * 16);
  painter.restore();
}

}  // namespace norvel::hub_paint
