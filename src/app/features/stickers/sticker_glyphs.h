#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>

// Glyphs of the icon font that only the sticker screens draw, by their code points in the
// font's own table; the shared icon table stays as it is.
namespace norvel::stickers_glyphs {

inline constexpr char16_t kBlock = 0xe14b;  // "block"
inline constexpr char16_t kBrush = 0xe3ae;  // "brush"

inline void paint(QPainter& painter, char16_t glyph, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
  painter.restore();
}

inline QIcon icon(char16_t glyph, const QColor& colour, int size) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paint(p, glyph, QRectF(0, 0, size, size), colour);
  return QIcon(pixmap);
}

}  // namespace norvel::stickers_glyphs
