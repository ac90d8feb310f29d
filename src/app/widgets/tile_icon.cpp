/*
 * Draws a rounded gradient tile with a white icon, scaled to the box it is given; the widget and
 * painted rows share one path, as paintEvent() calls paint(), which lays the icon over
 * paintTile().
 */
#include "app/widgets/tile_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace norvel {

TileIcon::TileIcon(Icon icon, QColor colour, QWidget* parent)
    : QWidget(parent), glyph_(icon), colour_(std::move(colour)) {
  setFixedSize(kSide, kSide);
}

// Changes no painter state, so antialiasing must be switched on beforehand, as paint() does.
void TileIcon::paintTile(QPainter& p, const QRectF& box, const QColor& colour) {
  // Integer arithmetic: a channel of 61 becomes 61 + 194 * 12 / 100 = 84, and 255 stays 255.
  const auto mix = [](int c) { return c + (255 - c) * 12 / 100; };
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  gradient.setColorAt(0, QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()), colour.alpha()));
  gradient.setColorAt(1, colour);
  QPainterPath path;
  path.addRoundedRect(box, 9 * box.width() / kSide, 9 * box.height() / kSide);
  p.fillPath(path, gradient);
}

void TileIcon::paint(QPainter& p, const QRectF& box, Icon glyph, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  paintTile(p, box, colour);
  // Follows the width alone: 19 at 32, 38 at 64.
  const double side = 19 * box.width() / kSide;
  const QPointF c = box.center();
  // The glyphs fill their em square: a font of the box's height draws one box-sized icon.
  p.setFont(iconFont(side));
  p.setPen(Qt::white);
  p.drawText(QRectF(c.x() - side / 2, c.y() - side / 2, side, side), Qt::AlignCenter, iconText(glyph));
  p.restore();
}

void TileIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()), glyph_, colour_);
}

}  // namespace norvel
