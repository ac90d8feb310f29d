/*
 * Draws the line symbols of the sign-in screens as vector strokes and wraps them as icons.
 * paintAuthSymbol maps a 24 x 24 grid onto the target box and draws one symbol with a shared pen;
 * authSymbolIcon calls it once for each pixel density on a transparent pixmap. The color is
 * painted into the pixels and nothing is cached, so a change of color needs a new icon.
 */
#include "app/features/auth/auth_frame.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace norvel {

// Line art on a 24 x 24 grid, scaled into the box; strokes of 2 with round ends.
void paintAuthSymbol(QPainter& p, AuthSymbol symbol, const QRectF& box, const QColor& color) {
  // Paired with the restore after the switch. A case has to leave by break: returning early would
  // hand the painter back still moved and scaled.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // The scale also applies to the pen, so strokes grow with the box: 48 pixels give a factor of 2
  // and strokes 4 pixels wide.
  p.scale(box.width() / 24.0, box.height() / 24.0);
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  switch (symbol) {
    case AuthSymbol::Key:
      p.drawEllipse(QPointF(7.5, 12), 4, 4);
      path.moveTo(11.5, 12);
      path.lineTo(21, 12);
      path.moveTo(18, 12);
      path.lineTo(18, 15.5);
      path.moveTo(15, 12);
      path.lineTo(15, 14.5);
      p.drawPath(path);
      break;
    case AuthSymbol::Send:
      path.moveTo(3, 11);
      path.lineTo(21, 3);
      path.lineTo(14, 21);
      path.lineTo(11, 13);
      path.closeSubpath();
      path.moveTo(11, 13);
      path.lineTo(21, 3);
      p.drawPath(path);
      break;
    case AuthSymbol::Sms:
      path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
      path.moveTo(7, 17);
      path.lineTo(7, 21);
      path.lineTo(11.5, 17);
      p.drawPath(path);
      // The dots are filled without an outline; the pen of width 2 would add 1 to their radius of
      // 1.3.
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      for (double x : {8.0, 12.0, 16.0}) p.drawEllipse(QPointF(x, 10.5), 1.3, 1.3);
      break;
    case AuthSymbol::Lock:
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2.5, 2.5);
      path.moveTo(8, 10.5);
      path.lineTo(8, 7.5);
      // The arc's box is centered on (12, 7.5), so 180 degrees is (8, 7.5), where the path already
      // stands. The negative sweep runs clockwise over the top to (16, 7.5).
      path.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
      path.lineTo(16, 10.5);
      p.drawPath(path);
      p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
      break;
    case AuthSymbol::Person:
      p.drawEllipse(QPointF(12, 8), 4, 4);
      path.moveTo(4.5, 20.5);
      path.cubicTo(5, 15, 8.5, 14, 12, 14);
      path.cubicTo(15.5, 14, 19, 15, 19.5, 20.5);
      p.drawPath(path);
      break;
    case AuthSymbol::At:
      p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
      path.moveTo(15.6, 9);
      path.lineTo(15.6, 13.5);
      path.cubicTo(15.6, 16.5, 20.5, 16.5, 20.5, 12);
      // Starts at (20.5, 12), where the curve ended, and runs counterclockwise for 300 degrees,
      // leaving a 60 degree gap at the lower right.
      path.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
      p.drawPath(path);
      break;
    case AuthSymbol::QrCode:
      for (const QPointF& corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
        p.drawRect(QRectF(corner, QSizeF(7, 7)));
        // An inset of 2.5 centers the dot: 2.5 + 2 + 2.5 = 7.
        p.fillRect(QRectF(corner + QPointF(2.5, 2.5), QSizeF(2, 2)), color);
      }
      p.fillRect(QRectF(14, 14, 2.5, 2.5), color);
      p.fillRect(QRectF(18.5, 14, 2.5, 2.5), color);
      p.fillRect(QRectF(16.2, 16.2, 2.5, 2.5), color);
      p.fillRect(QRectF(14, 18.5, 2.5, 2.5), color);
      p.fillRect(QRectF(18.5, 18.5, 2.5, 2.5), color);
      break;
    case AuthSymbol::Info:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(12, 7.8), 1.3, 1.3);
      break;
    case AuthSymbol::Eye:
    case AuthSymbol::EyeOff:
      path.moveTo(2.5, 12);
      path.cubicTo(6, 5.5, 18, 5.5, 21.5, 12);
      path.cubicTo(18, 18.5, 6, 18.5, 2.5, 12);
      p.drawPath(path);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      if (symbol == AuthSymbol::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
      break;
    case AuthSymbol::Back:
      path.moveTo(20, 12);
      path.lineTo(4.5, 12);
      path.moveTo(10.5, 6);
      path.lineTo(4.5, 12);
      path.lineTo(10.5, 18);
      p.drawPath(path);
      break;
    case AuthSymbol::OpenInNew:
      path.moveTo(11, 4);
      path.lineTo(6, 4);
      path.quadTo(4, 4, 4, 6);
      path.lineTo(4, 18);
      path.quadTo(4, 20, 6, 20);
      path.lineTo(18, 20);
      path.quadTo(20, 20, 20, 18);
      path.lineTo(20, 13);
      path.moveTo(14, 4);
      path.lineTo(20, 4);
      path.lineTo(20, 10);
      path.moveTo(20, 4);
      path.lineTo(11, 13);
      p.drawPath(path);
      break;
  }
  p.restore();
}

QIcon authSymbolIcon(AuthSymbol symbol, const QColor& color, int size) {
  QIcon icon;
  // A size of 24 gives pixmaps of 24 and 48 pixels. The pixel ratio is set only after painting,
  // because the box is given in real pixels; set earlier, it would double the drawing on the
  // larger pixmap.
  for (const int scale : {1, 2}) {
    QPixmap pixmap(size * scale, size * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintAuthSymbol(p, symbol, QRectF(0, 0, size * scale, size * scale), color);
    p.end();
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace norvel
