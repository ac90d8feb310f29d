#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <QSize>

#include <vector>

class QPainter;

// The painters behind the brand views. Pure painting: no state beyond the inputs, so each repaints only when its inputs change.
namespace norvel {

// The brand gold: #F3DC98, #D4A94E, #B3842F from the top left to the bottom right of `box`.
QLinearGradient brandGold(const QRectF& box);

// The chat screen's top bar: the gradient, a white swoosh at the bottom right and its gold edge.
void paintBar(QPainter& painter, const QSizeF& size, const QLinearGradient& gradient);
// The wave behind the top bars: a band down to the top inset that curves down at the right,
// with a gold edge. The gradient is spread over (0, 0) .. (w, inset + 24).
void paintCornerWave(QPainter& painter, double width, double topInset, QColor primary);

// One doodle of the chat pattern: the icon, its size and where it sits.
struct PatternGlyph {
  int icon = 0;
  double fontSize = 0;
  QPointF centre;
  double rotation = 0;  // radians
};
// The doodles of a box, the same for every paint of the same size.
std::vector<PatternGlyph> chatPatternGlyphs(const QSizeF& size);
void paintChatPattern(QPainter& painter, const QSizeF& size, const QColor& color);

// The hairline under a chat tile: 0.5 wide, 0.25 above the bottom, from the indent to the right.
void paintDivider(QPainter& painter, const QRectF& box, const QColor& color, double indent);

}  // namespace norvel
