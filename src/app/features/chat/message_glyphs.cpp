/*
 * Draws an icon as text in the icon font, sized by the box's height: filled directly, or stroked
 * as a path when outlined.
 */
#include "app/features/chat/message_glyphs.h"

#include "app/widgets/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace norvel {

void paintGlyph(QPainter& painter, MessageGlyph glyph, const QRectF& box, const QColor& colour, bool outlined) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = iconFont(box.height());
  const QString text = iconText(glyph);
  if (outlined) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    // Text starts on its baseline at the origin, so the path's own bounds are centred on the box.
    path.translate(box.center() - path.boundingRect().center());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.5));
    painter.drawPath(path);
  } else {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
  }
  painter.restore();
}

}  // namespace norvel
