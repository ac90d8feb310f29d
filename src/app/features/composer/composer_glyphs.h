#pragma once

#include "app/core/theme.h"
#include "app/widgets/icons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

// Glyphs of the icon font that only the composer's tools draw (the AI sparkle, a web page, a
// plus), by their code points in the font's own table; the shared icon table stays as it is.
namespace norvel::glyphs {

inline constexpr char16_t kAutoAwesome = 0xe65f;  // "auto_awesome"
inline constexpr char16_t kWeb = 0xe051;          // "web"
inline constexpr char16_t kAdd = 0xe145;          // "add"
inline constexpr char16_t kVideocam = 0xe04b;     // "videocam"
inline constexpr char16_t kChevronLeft = 0xe5cb;  // "chevron_left"
inline constexpr char16_t kArrowUp = 0xe316;      // "keyboard_arrow_up"
inline constexpr char16_t kSwitchCamera = 0xe41e; // "switch_camera"
inline constexpr char16_t kFlashOn = 0xe3e7;      // "flash_on"
inline constexpr char16_t kFlashOff = 0xe3e6;     // "flash_off"

inline void paint(QPainter& painter, char16_t glyph, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
  painter.restore();
}

inline QIcon icon(char16_t glyph, const QColor& colour, int size) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  auto picture = [&](const QColor& ink) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(p, glyph, QRectF(0, 0, size, size), ink);
    return pixmap;
  };
  QIcon result;
  result.addPixmap(picture(colour), QIcon::Normal);
  result.addPixmap(picture(withOpacity(colour, 0.38)), QIcon::Disabled);
  return result;
}

}  // namespace norvel::glyphs
