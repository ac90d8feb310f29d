#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

// Small painting helpers the hub's views share. UI thread.
namespace norvel::hub_paint {

// A glyph of the icon font filling `box` (its em square) in `colour`.
void glyph(QPainter& painter, char16_t codePoint, const QRectF& box, const QColor& colour);
// A rounded square of `fill` with the glyph at `glyphSize` in `colour` in its middle.
void iconTile(QPainter& painter, const QRectF& box, double radius, const QColor& fill, char16_t codePoint,
              double glyphSize, const QColor& colour);
// A quarter-turn arc of a spinner at `turn` (0..1) inside `box`.
void spinner(QPainter& painter, const QRectF& box, double turn, const QColor& colour, double width = 2.5);

// Glyphs of the icon font the hub's views use, by their names there.
namespace g {
constexpr char16_t locationOn = 0xe0c8;
constexpr char16_t nearMe = 0xe569;
constexpr char16_t navigation = 0xe55d;
constexpr char16_t expandMore = 0xe5cf;
constexpr char16_t search = 0xe8b6;
constexpr char16_t cloudOff = 0xe2c1;
constexpr char16_t travelExplore = 0xe2db;
constexpr char16_t phone = 0xe0b0;
constexpr char16_t share = 0xe80d;
constexpr char16_t map = 0xe55b;
constexpr char16_t flag = 0xe153;
constexpr char16_t schedule = 0xe8b5;
constexpr char16_t globe = 0xe894;
constexpr char16_t camera = 0xe412;
constexpr char16_t send = 0xe163;
constexpr char16_t city = 0xe7f1;
constexpr char16_t publicGlobe = 0xe80b;
constexpr char16_t verified = 0xef76;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t pin = 0xe55f;
constexpr char16_t sparkles = 0xe65f;
constexpr char16_t build = 0xe869;
}  // namespace g

// The green of the round-the-clock badge and of the call actions.
inline QColor allDayInk() { return QColor::fromRgb(0x1E9E47); }
inline QColor callGreen() { return QColor::fromRgb(0x2EBD59); }

}  // namespace norvel::hub_paint
