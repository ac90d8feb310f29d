/*
 * Draws icons for the sticker screens as text in an icon font. The constants give Icon values
 * local names; paint() draws one into a box with a given painter, and icon() uses it on a
 * transparent pixmap to make a QIcon.
 */
#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>

// The icons (icons.h) the sticker screens draw, by the names those screens give them, and the
// painting of one in a colour.
namespace norvel::stickers_glyphs {

inline constexpr Icon kBlock = Icon::Block;
inline constexpr Icon kBrush = Icon::Brush;
inline constexpr Icon kEmojiFace = Icon::EmojiFace;
inline constexpr Icon kFaceOutline = Icon::Smile;
inline constexpr Icon kAlignTop = Icon::ToTop;
inline constexpr Icon kPriceTag = Icon::PriceTag;
inline constexpr Icon kFindReplace = Icon::FindReplace;
inline constexpr Icon kPicture = Icon::Picture;
inline constexpr Icon kInfo = Icon::Info;
inline constexpr Icon kFaceRetouching = Icon::FaceRetouching;
inline constexpr Icon kDelete = Icon::Delete;
inline constexpr Icon kAdd = Icon::Add;
inline constexpr Icon kAddPhoto = Icon::AddPicture;
inline constexpr Icon kPhotoLibrary = Icon::PhotoLibrary;
inline constexpr Icon kMoreVert = Icon::MoreVert;
inline constexpr Icon kCheck = Icon::Check;

inline void paint(QPainter& painter, Icon glyph, const QRectF& box, const QColor& colour) {
  // Hint, font and pen are put back by restore(), so the caller's painter keeps its state.
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Only the height of the box sets the glyph's size; the width just centres it.
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, iconText(glyph));
  painter.restore();
}

inline QIcon icon(Icon glyph, const QColor& colour, int size) {
  // At a ratio of 2, a size of 24 gives a pixmap of 48 by 48 pixels that still measures 24 for the
  // painter. Without an application object the ratio is 1.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paint(p, glyph, QRectF(0, 0, size, size), colour);
  return QIcon(pixmap);
}

}  // namespace norvel::stickers_glyphs
