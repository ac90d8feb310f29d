/*
 * Draws decorative shapes with QPainter: a bar with a gold curve, a corner wave, a pattern of
 * scattered icons and a hairline divider. The functions keep no state between calls and restore
 * the painter they were given. The icon pattern is first computed as plain data, then painted
 * glyph by glyph.
 */
#include "app/widgets/painters.h"

#include "app/core/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <random>

namespace norvel {

// The colours run across `box`, so a caller passes the area its stroke covers to show the whole
// range.
QLinearGradient brandGold(const QRectF& box) {
  QLinearGradient gold(box.topLeft(), box.bottomRight());
  gold.setColorAt(0.0, QColor::fromRgb(0xF3DC98));
  gold.setColorAt(0.5, QColor::fromRgb(0xD4A94E));
  gold.setColorAt(1.0, QColor::fromRgb(0xB3842F));
  return gold;
}

void paintBar(QPainter& p, const QSizeF& size, const QLinearGradient& gradient) {
  const double w = size.width();
  const double h = size.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRectF(0, 0, w, h), gradient);
  QPainterPath curve;
  curve.moveTo(0.35 * w, h);
  curve.quadTo(0.8 * w, h - 2, w, h - 14);
  // The copy is closed through the bottom right corner to be filled, while `curve` stays open for
  // the gold stroke. On a 400 by 56 bar it runs from (140, 56) to (400, 42).
  QPainterPath swoosh = curve;
  swoosh.lineTo(w, h);
  swoosh.closeSubpath();
  p.fillPath(swoosh, QColor(255, 255, 255, 20));  // white at 8 %
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(brandGold(QRectF(0.5 * w, 0, 0.5 * w, h))), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(curve);
  p.restore();
}

void paintCornerWave(QPainter& p, double w, double a, QColor primary) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.moveTo(0, 0);
  shape.lineTo(0, a);
  shape.lineTo(0.6 * w, a);
  shape.quadTo(0.82 * w, a + 2, w, a + 24);
  shape.lineTo(w, 0);
  shape.closeSubpath();
  // The band is `a` high on the left and curves down to a + 24 at the right edge, so the
  // gradient's box includes those 24.
  p.fillPath(shape, brandGradient(primary, QRectF(0, 0, w, a + 24)));
  const QBrush gold(brandGold(QRectF(0, a, w, 28)));
  p.setPen(QPen(gold, 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, a + 0.5), QPointF(0.6 * w, a + 0.5));
  QPainterPath edge;
  // Starts where the thin line ends, so the two strokes join into one edge.
  edge.moveTo(0.6 * w, a + 0.5);
  edge.quadTo(0.83 * w, a + 3, w, a + 27);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(gold, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(edge);
  p.restore();
}

std::vector<PatternGlyph> chatPatternGlyphs(const QSizeF& size) {
  // A fixed generator and seed: the same doodles on every frame and in every chat of a size.
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> iconIndex(0, kPatternIconCount - 1);
  const int rows = static_cast<int>(std::ceil(size.height() / 64.0));
  const int columns = static_cast<int>(std::ceil(size.width() / 64.0));
  std::vector<PatternGlyph> glyphs;
  // The inclusive bounds carry the grid up to or past the far edges: 640 by 480 gives 10 columns
  // and 8 rows, hence 11 glyphs in each of 9 rows.
  for (int i = 0; i <= rows; ++i) {
    for (int j = 0; j <= columns; ++j) {
      PatternGlyph g;
      // The order of the draws is part of the pattern: adding, dropping or moving one changes the
      // glyphs after it.
      g.icon = iconIndex(generator);
      const double r1 = unit(generator);
      const double r2 = unit(generator);
      const double r3 = unit(generator);
      const double r4 = unit(generator);
      g.fontSize = 20 + 8 * r1;
      // Odd rows shift by half a cell, and the jitter is at most 7 each way: row 1, column 2 with
      // r2 and r3 at 0.5 lies at (160, 64).
      g.centre = QPointF(64.0 * j + 32.0 * (i % 2) + 14 * (r2 - 0.5), 64.0 * i + 14 * (r3 - 0.5));
      g.rotation = 0.9 * (r4 - 0.5);
      glyphs.push_back(g);
    }
  }
  return glyphs;
}

void paintChatPattern(QPainter& p, const QSizeF& size, const QColor& color) {
  for (const PatternGlyph& g : chatPatternGlyphs(size)) {
    p.save();
    p.translate(g.centre);
    // The glyph's rotation is in radians, within 0.45 either way, and QPainter takes degrees:
    // about 26 at most.
    p.rotate(g.rotation * 180.0 / std::numbers::pi);
    const double s = g.fontSize;
    paintIcon(p, static_cast<Icon>(g.icon), QRectF(-s / 2, -s / 2, s, s), color);
    p.restore();
  }
}

void paintDivider(QPainter& p, const QRectF& box, const QColor& color, double indent) {
  if (box.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 0.5));
  // Half the pen's width above the bottom, so the line stays inside the box: with the bottom at 48
  // it covers 47.5 to 48.
  const double y = box.bottom() - 0.25;
  p.drawLine(QPointF(box.left() + indent, y), QPointF(box.right(), y));
  p.restore();
}

}  // namespace norvel
