#include "support/render_png.h"

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace norvel::testing {
namespace {

constexpr int kPngQuality = 80;

}  // namespace

QString pictureName(const char* prefix, const char* what, const char* language, bool dark, QSize size) {
  return QStringLiteral("%1_%2_%3_%4_%5")
      .arg(QString::fromLatin1(prefix), QString::fromLatin1(what), QString::fromLatin1(language),
           dark ? QStringLiteral("dark") : QStringLiteral("light"),
           size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
}

void spinEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QImage renderPng(QWidget* widget, QSize size, const QString& name) {
  widget->resize(size);
  widget->show();
  spinEvents();
  const QImage image = widget->grab().toImage();
  QString dir = qEnvironmentVariable("NORVEL_PNG_DIR");
  if (dir.isEmpty()) dir = QDir::current().filePath(QStringLiteral("png"));
  QDir().mkpath(dir);
  // Quality 80 is zlib's level 1 in Qt's PNG writer: lossless like the default level 6, in
  // about 60 % of its time for files about 15 % larger. Byte-ordered pixels save the writer a
  // swap of every pixel (some 20 % of its time); the file is the same byte for byte.
  const QImage bytes = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
  bytes.save(QDir(dir).filePath(name + QStringLiteral(".png")), "PNG", kPngQuality);
  return image;
}

int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
      if (d > 2) ++differing;
    }
  }
  return differing;
}

}  // namespace norvel::testing
