#pragma once

#include "app/core/theme.h"
#include "app/widgets/icons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

// The icons (icons.h) the composer's tools draw (the AI sparkle, a web page, a plus), by the
// names the composer gives them, and the painting of one in a colour.
namespace norvel::glyphs {

inline constexpr Icon kAutoAwesome = Icon::Sparkle;
inline constexpr Icon kWeb = Icon::Web;
inline constexpr Icon kAdd = Icon::Add;
inline constexpr Icon kVideocam = Icon::Videocam;
inline constexpr Icon kChevronLeft = Icon::ChevronLeft;
inline constexpr Icon kArrowUp = Icon::ChevronUp;
inline constexpr Icon kSwitchCamera = Icon::SwitchCamera;
inline constexpr Icon kFlashOn = Icon::FlashOn;
inline constexpr Icon kFlashOff = Icon::FlashOff;

inline void paint(QPainter& painter, Icon glyph, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, iconText(glyph));
  painter.restore();
}

// As norvel::icon draws it, from the same bounded cache.
inline QIcon icon(Icon glyph, const QColor& colour, int size) { return norvel::icon(glyph, colour, size); }

}  // namespace norvel::glyphs
