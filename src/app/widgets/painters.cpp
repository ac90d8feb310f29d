#include "app/widgets/painters.h"

#include "app/core/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <random>

namespace norvel {

namespace {

QPainterPath iconPath(Icon icon) {
  QPainterPath p;
  switch (icon) {
    case Icon::ChatBubble:
      p.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
      p.moveTo(7, 17);
      p.lineTo(6, 21);
      p.lineTo(11, 17);
      break;
    case Icon::Heart:
      p.moveTo(12, 20);
      p.cubicTo(4, 14, 2, 10, 4, 6.5);
      p.cubicTo(6, 3.5, 10, 4, 12, 7.5);
      p.cubicTo(14, 4, 18, 3.5, 20, 6.5);
      p.cubicTo(22, 10, 20, 14, 12, 20);
      break;
    case Icon::Star: {
      for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 9.5 : 4.2;
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF pt(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        i == 0 ? p.moveTo(pt) : p.lineTo(pt);
      }
      p.closeSubpath();
      break;
    }
    case Icon::MusicNote:
      p.addEllipse(QRectF(5, 15, 6, 5));
      p.moveTo(11, 17.5);
      p.lineTo(11, 4);
      p.lineTo(18, 6);
      p.lineTo(18, 9);
      p.lineTo(11, 7);
      break;
    case Icon::Camera:
      p.addRoundedRect(QRectF(3, 7, 18, 13), 3, 3);
      p.addEllipse(QPointF(12, 13.5), 3.5, 3.5);
      p.moveTo(8, 7);
      p.lineTo(9.5, 4);
      p.lineTo(14.5, 4);
      p.lineTo(16, 7);
      break;
    case Icon::Smile:
      p.addEllipse(QPointF(12, 12), 9, 9);
      p.addEllipse(QPointF(9, 10), 0.6, 0.6);
      p.addEllipse(QPointF(15, 10), 0.6, 0.6);
      p.moveTo(8, 14);
      p.quadTo(12, 18, 16, 14);
      break;
    case Icon::Microphone:
      p.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
      p.moveTo(6, 11);
      p.quadTo(6, 17, 12, 17);
      p.quadTo(18, 17, 18, 11);
      p.moveTo(12, 17);
      p.lineTo(12, 21);
      break;
    case Icon::Cake:
      p.addRect(QRectF(4, 12, 16, 8));
      p.moveTo(4, 15.5);
      p.quadTo(8, 17.5, 12, 15.5);
      p.quadTo(16, 13.5, 20, 15.5);
      p.moveTo(12, 12);
      p.lineTo(12, 8);
      p.moveTo(12, 6.5);
      p.quadTo(10.5, 5, 12, 3);
      p.quadTo(13.5, 5, 12, 6.5);
      break;
    case Icon::Coffee:
      p.moveTo(4, 9);
      p.lineTo(16, 9);
      p.lineTo(15, 19);
      p.lineTo(5, 19);
      p.closeSubpath();
      p.moveTo(16, 11);
      p.quadTo(21, 11, 19.5, 15);
      p.quadTo(18.5, 16.5, 15.5, 16);
      p.moveTo(8, 6);
      p.quadTo(7, 4.5, 8, 3);
      p.moveTo(12, 6);
      p.quadTo(11, 4.5, 12, 3);
      break;
    case Icon::Aeroplane:
      p.moveTo(12, 2.5);
      p.quadTo(13.5, 3.5, 13.5, 6);
      p.lineTo(13.5, 10);
      p.lineTo(21, 14);
      p.lineTo(21, 16);
      p.lineTo(13.5, 13.5);
      p.lineTo(13.5, 18);
      p.lineTo(16, 20);
      p.lineTo(16, 21.5);
      p.lineTo(12, 20.5);
      p.lineTo(8, 21.5);
      p.lineTo(8, 20);
      p.lineTo(10.5, 18);
      p.lineTo(10.5, 13.5);
      p.lineTo(3, 16);
      p.lineTo(3, 14);
      p.lineTo(10.5, 10);
      p.lineTo(10.5, 6);
      p.quadTo(10.5, 3.5, 12, 2.5);
      break;
    case Icon::Paw:
      p.addEllipse(QPointF(12, 16), 4.5, 3.8);
      p.addEllipse(QPointF(6, 11), 1.8, 2.3);
      p.addEllipse(QPointF(9.5, 6.5), 1.8, 2.3);
      p.addEllipse(QPointF(14.5, 6.5), 1.8, 2.3);
      p.addEllipse(QPointF(18, 11), 1.8, 2.3);
      break;
    case Icon::Sun:
      p.addEllipse(QPointF(12, 12), 4, 4);
      for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        p.moveTo(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a));
        p.lineTo(12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
      }
      break;
    case Icon::Headphones:
      p.moveTo(4, 16);
      p.lineTo(4, 12);
      p.cubicTo(4, 2, 20, 2, 20, 12);
      p.lineTo(20, 16);
      p.addRoundedRect(QRectF(3, 13, 4, 7), 1.5, 1.5);
      p.addRoundedRect(QRectF(17, 13, 4, 7), 1.5, 1.5);
      break;
    case Icon::Gamepad:
      p.addRoundedRect(QRectF(2.5, 7, 19, 11), 5.5, 5.5);
      p.moveTo(7.5, 10.5);
      p.lineTo(7.5, 14.5);
      p.moveTo(5.5, 12.5);
      p.lineTo(9.5, 12.5);
      p.addEllipse(QPointF(15.5, 11.5), 0.8, 0.8);
      p.addEllipse(QPointF(17.5, 13.5), 0.8, 0.8);
      break;
    case Icon::Flower:
      p.addEllipse(QPointF(12, 10), 2, 2);
      for (int i = 0; i < 5; ++i) {
        const double a = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / 5;
        p.addEllipse(QPointF(12 + 4.2 * std::cos(a), 10 + 4.2 * std::sin(a)), 2.3, 2.3);
      }
      p.moveTo(12, 16.5);
      p.lineTo(12, 22);
      break;
    case Icon::PartyPopper:
      p.moveTo(3, 21);
      p.lineTo(8, 8);
      p.lineTo(16, 16);
      p.closeSubpath();
      p.moveTo(12, 6);
      p.quadTo(13, 3.5, 15.5, 3);
      p.moveTo(16, 10);
      p.quadTo(18.5, 8, 21, 9);
      p.addEllipse(QPointF(19, 4), 0.7, 0.7);
      p.addEllipse(QPointF(20, 14), 0.7, 0.7);
      break;
    case Icon::Send:
      p.moveTo(3, 4);
      p.lineTo(21, 12);
      p.lineTo(3, 20);
      p.lineTo(6, 12);
      p.closeSubpath();
      p.moveTo(6, 12);
      p.lineTo(13, 12);
      break;
    case Icon::Moon:
      p.moveTo(15, 3.5);
      p.cubicTo(6, 3.5, 3, 14, 9, 18.5);
      p.cubicTo(14, 22, 20, 19, 21, 15);
      p.cubicTo(14, 17, 10, 9, 15, 3.5);
      break;
    case Icon::Bookmark:
      p.moveTo(6, 3);
      p.lineTo(18, 3);
      p.lineTo(18, 21);
      p.lineTo(12, 16.5);
      p.lineTo(6, 21);
      p.closeSubpath();
      break;
    case Icon::Reply:
      p.moveTo(10, 5);
      p.lineTo(3.5, 11);
      p.lineTo(10, 17);
      p.moveTo(4, 11);
      p.lineTo(13, 11);
      p.quadTo(20.5, 11, 20.5, 19);
      break;
    case Icon::Play:
      p.moveTo(7, 4.5);
      p.lineTo(19.5, 12);
      p.lineTo(7, 19.5);
      p.closeSubpath();
      break;
    case Icon::Pause:
      p.addRoundedRect(QRectF(6, 4.5, 4, 15), 1, 1);
      p.addRoundedRect(QRectF(14, 4.5, 4, 15), 1, 1);
      break;
    case Icon::Previous:
      p.moveTo(6, 5);
      p.lineTo(6, 19);
      p.moveTo(19, 5);
      p.lineTo(9, 12);
      p.lineTo(19, 19);
      p.closeSubpath();
      break;
    case Icon::Next:
      p.moveTo(18, 5);
      p.lineTo(18, 19);
      p.moveTo(5, 5);
      p.lineTo(15, 12);
      p.lineTo(5, 19);
      p.closeSubpath();
      break;
    case Icon::Close:
      p.moveTo(6, 6);
      p.lineTo(18, 18);
      p.moveTo(18, 6);
      p.lineTo(6, 18);
      break;
    case Icon::MapPin:
      p.moveTo(12, 22);
      p.cubicTo(6, 15, 4.5, 12, 4.5, 9.5);
      p.cubicTo(4.5, 5, 8, 2, 12, 2);
      p.cubicTo(16, 2, 19.5, 5, 19.5, 9.5);
      p.cubicTo(19.5, 12, 18, 15, 12, 22);
      p.closeSubpath();
      break;
    case Icon::Compose:
      p.moveTo(4, 20);
      p.lineTo(5, 15.5);
      p.lineTo(16, 4.5);
      p.lineTo(19.5, 8);
      p.lineTo(8.5, 19);
      p.closeSubpath();
      p.moveTo(13.5, 7);
      p.lineTo(17, 10.5);
      break;
  }
  return p;
}

bool filled(Icon icon) { return icon == Icon::Play || icon == Icon::Pause || icon == Icon::MapPin; }

}  // namespace

void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color, double strokeWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  const QPainterPath path = iconPath(icon);
  if (filled(icon)) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    if (icon == Icon::MapPin) {
      painter.setBrush(Qt::white);
      painter.drawEllipse(QPointF(12, 9.5), 3, 3);
    }
  } else {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
  }
  painter.restore();
}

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
  p.fillPath(shape, brandGradient(primary, QRectF(0, 0, w, a + 24)));
  const QBrush gold(brandGold(QRectF(0, a, w, 28)));
  p.setPen(QPen(gold, 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, a + 0.5), QPointF(0.6 * w, a + 0.5));
  QPainterPath edge;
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
  for (int i = 0; i <= rows; ++i) {
    for (int j = 0; j <= columns; ++j) {
      PatternGlyph g;
      g.icon = iconIndex(generator);
      const double r1 = unit(generator);
      const double r2 = unit(generator);
      const double r3 = unit(generator);
      const double r4 = unit(generator);
      g.fontSize = 20 + 8 * r1;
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
    p.rotate(g.rotation * 180.0 / std::numbers::pi);
    const double s = g.fontSize;
    paintIcon(p, static_cast<Icon>(g.icon), QRectF(-s / 2, -s / 2, s, s), color, 1.6);
    p.restore();
  }
}

void paintDivider(QPainter& p, const QRectF& box, const QColor& color, double indent) {
  if (box.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 0.5));
  const double y = box.bottom() - 0.25;
  p.drawLine(QPointF(box.left() + indent, y), QPointF(box.right(), y));
  p.restore();
}

}  // namespace norvel
