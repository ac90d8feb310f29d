#include "support/render_png.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace norvel::testing {
namespace {

// Writes `image` to `path` as 8-bit RGB, or RGBA (not premultiplied) when it has an alpha
// channel: lossless, every row unfiltered and deflated at zlib's fastest level, which the
// pictures' flat areas compress well at. About a fifth of the time QImage::save takes at any
// level (its writer tries five filters on every row). False when the file cannot be written.
bool writePng(const QImage& image, const QString& path) {
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  // Everything longjmp may leave is made before setjmp and outlives it.
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(pixels.height()));
  for (int y = 0; y < pixels.height(); ++y) rows[static_cast<std::size_t>(y)] = pixels.constScanLine(y);
  const QByteArray file = QFile::encodeName(path);
  std::FILE* out = std::fopen(file.constData(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()), static_cast<png_uint_32>(pixels.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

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
  if (image.isNull()) return image;
  writePng(image, QDir(dir).filePath(name + QStringLiteral(".png")));
  return image;
}

int warmPixels(const QImage& image, const QRect& area) {
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  const QRect box = area.isNull() ? pixels.rect() : area.intersected(pixels.rect());
  int warm = 0;
  for (int row = box.top(); row <= box.bottom(); ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(row));
    for (int col = box.left(); col <= box.right(); ++col) {
      if (qRed(line[col]) >= 150 && qBlue(line[col]) + 80 < qRed(line[col])) ++warm;
    }
  }
  return warm;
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
