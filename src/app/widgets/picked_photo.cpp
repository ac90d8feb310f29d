/*
 * Draws the round camera button, and vets a picked picture from the cheapest check to the dearest:
 * format, then dimensions, then a full decode. The first check that fails decides which text key
 * comes back.
 */
#include "app/widgets/picked_photo.h"

#include "app/l10n/strings.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QImageReader>
#include <QPainter>

namespace norvel {

namespace {

constexpr Icon kCameraGlyph = Icon::Camera;

}  // namespace

CameraBadge::CameraBadge(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(kSide, kSide);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(stringsOf(parent).t(u"set_photo"));
}

void CameraBadge::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(groupedBackground(this), 3));
  p.setBrush(theme.scheme.primary);
  // Half of the 3-pixel pen falls outside the ellipse, so the 1.5 inset puts the ring's outer edge
  // on the widget's border instead of clipping it.
  p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  p.setFont(iconFont(18));
  p.setPen(theme.scheme.onPrimary);
  p.drawText(rect(), Qt::AlignCenter, iconText(kCameraGlyph));
}

std::optional<QString> profilePhotoProblem(const QString& path) {
  QImageReader reader(path);
  reader.setAllocationLimit(kPhotoDecodeLimitMb);
  reader.setAutoTransform(true);
  // The format is told by the bytes, not the name: a renamed file is what it really is.
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format != "jpeg" && format != "png" && format != "webp" && format != "bmp") {
    return QStringLiteral("profile_photo_unreadable");
  }
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QStringLiteral("profile_photo_unreadable");
  constexpr qint64 kBytesPerPixel = 4;
  // At 4 bytes a pixel the limit allows 33,554,432 pixels: 8000 x 4000 passes, 8000 x 4200 does
  // not. The product is taken in 64 bits because int could overflow. It comes before read(), whose
  // null result would not tell too large from damaged.
  if (static_cast<qint64>(size.width()) * size.height() * kBytesPerPixel > qint64(kPhotoDecodeLimitMb) * 1024 * 1024) {
    return QStringLiteral("profile_photo_too_large");
  }
  // A header alone proves little: the whole picture must decode.
  if (reader.read().isNull()) return QStringLiteral("profile_photo_unreadable");
  return std::nullopt;
}

}  // namespace norvel
