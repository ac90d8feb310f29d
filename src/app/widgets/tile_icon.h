#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QWidget>

namespace norvel {

// The coloured square that leads a row of the settings, the drawer and the contacts: 32 × 32
// with 9 px corners, a diagonal gradient from the colour mixed 12 % toward white (top left) to
// the colour (bottom right), the icon in white at 19 in the middle.
class TileIcon final : public QWidget {
 public:
  static constexpr int kSide = 32;

  TileIcon(Icon icon, QColor colour, QWidget* parent = nullptr);
  Icon glyph() const { return glyph_; }
  QColor colour() const { return colour_; }
  // The tile in `box` without its icon, for painted rows that draw their own figure on it.
  static void paintTile(QPainter& painter, const QRectF& box, const QColor& colour);
  static void paint(QPainter& painter, const QRectF& box, Icon glyph, const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon glyph_;
  QColor colour_;
};

// The colours of the tiles, the same in both themes (the white glyph reads on each).
namespace tile_colour {
inline QColor blue() { return QColor::fromRgb(0x3D8BFF); }
inline QColor green() { return QColor::fromRgb(0x13B88A); }
inline QColor orange() { return QColor::fromRgb(0xFF8A3D); }
inline QColor violet() { return QColor::fromRgb(0x8E6CF0); }
inline QColor pink() { return QColor::fromRgb(0xF0567A); }
}  // namespace tile_colour

}  // namespace norvel
