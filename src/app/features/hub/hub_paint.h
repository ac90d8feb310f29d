#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

// Small painting helpers the hub's views share. UI thread.
namespace norvel::hub_paint {

// A glyph of the icon font filling `box` (its em square) in `colour`.
void glyph(QPainter& painter, Icon codePoint, const QRectF& box, const QColor& colour);
// A rounded square of `fill` with the glyph at `glyphSize` in `colour` in its middle.
void iconTile(QPainter& painter, const QRectF& box, double radius, const QColor& fill, Icon codePoint, double glyphSize,
              const QColor& colour);
// A quarter-turn arc of a spinner at `turn` (0..1) inside `box`.
void spinner(QPainter& painter, const QRectF& box, double turn, const QColor& colour, double width = 2.5);

// Glyphs of the icon font the hub's views use, by their names there.
namespace g {
constexpr Icon locationOn = Icon::LocationOn;
constexpr Icon nearMe = Icon::NearMe;
constexpr Icon navigation = Icon::Navigation;
constexpr Icon expandMore = Icon::ExpandMore;
constexpr Icon search = Icon::Search;
constexpr Icon cloudOff = Icon::CloudOff;
constexpr Icon travelExplore = Icon::TravelExplore;
constexpr Icon phone = Icon::Call;
constexpr Icon share = Icon::Share;
constexpr Icon map = Icon::Map;
constexpr Icon flag = Icon::Flag;
constexpr Icon schedule = Icon::Schedule;
constexpr Icon globe = Icon::Language;
constexpr Icon camera = Icon::Camera;
constexpr Icon send = Icon::Send;
constexpr Icon city = Icon::City;
constexpr Icon publicGlobe = Icon::Globe;
constexpr Icon verified = Icon::Verified;
constexpr Icon chevronRight = Icon::ChevronRight;
constexpr Icon pin = Icon::MapPin;
constexpr Icon sparkles = Icon::Sparkle;
constexpr Icon build = Icon::Wrench;
}  // namespace g

// The green of the round-the-clock badge and of the call actions.
inline QColor allDayInk() { return QColor::fromRgb(0x1E9E47); }
inline QColor callGreen() { return QColor::fromRgb(0x2EBD59); }

}  // namespace norvel::hub_paint
