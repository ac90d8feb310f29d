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
inline constexpr char16_t kEmojiFace = 0xea22;     // "emoji_emotions"
inline constexpr char16_t kFaceOutline = 0xe813;   // "sentiment_satisfied"
inline constexpr char16_t kAlignTop = 0xe25a;      // "vertical_align_top"
inline constexpr char16_t kPriceTag = 0xe54e;      // "local_offer"
inline constexpr char16_t kFindReplace = 0xe881;   // "find_replace"
inline constexpr char16_t kPicture = 0xe3f4;       // "image"
inline constexpr char16_t kInfo = 0xe88e;          // "info"
inline constexpr char16_t kFaceRetouching = 0xef4e;  // "face_retouching_natural"
inline constexpr char16_t kDelete = 0xe872;        // "delete"
inline constexpr char16_t kAdd = 0xe145;           // "add"
inline constexpr char16_t kAddPhoto = 0xe43e;      // "add_photo_alternate"
inline constexpr char16_t kPhotoLibrary = 0xe413;  // "photo_library"
inline constexpr char16_t kMoreVert = 0xe5d4;      // "more_vert"
inline constexpr char16_t kCheck = 0xe5ca;         // "check"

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
