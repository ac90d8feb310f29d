/*
 * Stateless drawing helpers: one returns a path for the caller to paint, the other two paint at
 * once and put the painter's state back before they return.
 */
#include "app/widgets/card_painting.h"

#include "app/core/theme.h"
#include "app/widgets/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace norvel {

QPainterPath cardSlicePath(const QRectF& box, bool top, bool bottom, double radius) {
  QPainterPath path;
  // The rounded and square shapes overlap; the odd-even rule would leave holes there.
  path.setFillRule(Qt::WindingFill);
  path.addRoundedRect(box, radius, radius);
  // Covers the upper half, which squares its corners: in a box 40 high the rectangle spans 0 to
  // 20.
  if (!top) path.addRect(box.adjusted(0, 0, 0, -box.height() / 2));
  if (!bottom) path.addRect(box.adjusted(0, box.height() / 2, 0, 0));
  return path.simplified();
}

void paintCheckBox(QPainter& p, const QRectF& box, bool on, const Theme& theme, double alpha) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.scheme.primary, alpha));
    p.drawRoundedRect(box, 4, 4);
    paintIcon(p, Icon::Check, box.adjusted(2, 2, -2, -2), withOpacity(theme.scheme.onPrimary, alpha));
  } else {
    p.setPen(QPen(withOpacity(theme.outline, alpha), 1.8));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 keeps the outer half of the 1.8 stroke, 0.9, inside the box.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
  }
  p.restore();
}

void paintGlyphOutline(QPainter& painter, char16_t codePoint, const QRectF& box, const QColor& colour) {
  const QFont font = iconFont(box.height());
  const QString glyph{QChar(codePoint)};
  QPainterPath path;
  path.addText(QPointF(0, 0), font, glyph);
  const QRectF bounds = path.boundingRect();
  if (bounds.isEmpty()) return;
  // The glyph's own box is smaller than its em square: centre it the way drawText does.
  const QFontMetricsF metrics(font);
  const double advance = metrics.horizontalAdvance(glyph);
  // The text origin lies on the baseline: ascent 20 and descent 4 put it 8 below the centre,
  // leaving 12 on either side.
  const QPointF origin(box.center().x() - advance / 2, box.center().y() + (metrics.ascent() - metrics.descent()) / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(origin);
  QPen pen(colour, std::max(1.0, box.height() / 14.0));
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

}  // namespace norvel
