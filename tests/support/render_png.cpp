#include "support/render_png.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace norvel::testing {
namespace {

// zlib's fastest level: the pictures' flat areas compress well at it.
constexpr int kZlibLevel = 1;

// The CRC-32 that closes a PNG chunk (ISO 3309, as zlib computes it).
std::uint32_t chunkCrc(const char* data, qsizetype size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> out{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      out[n] = c;
    }
    return out;
  }();
  std::uint32_t crc = 0xFFFFFFFFU;
  for (qsizetype i = 0; i < size; ++i) crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFFU] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFU;
}

void appendBigEndian(QByteArray& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((value >> shift) & 0xFFU));
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data);
  appendBigEndian(out, chunkCrc(out.constData() + start, out.size() - start));
}

// `image` as a PNG file: 8-bit RGB, or RGBA (not premultiplied) when it has an alpha channel,
// every row unfiltered, deflated at kZlibLevel. Lossless; about a fifth of the time
// QImage::save takes at any level (its writer tries five filters on every row).
QByteArray encodePng(const QImage& image) {
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const qsizetype rowBytes = static_cast<qsizetype>(pixels.width()) * (alpha ? 4 : 3);
  QByteArray rows;
  rows.reserve((rowBytes + 1) * pixels.height());
  for (int y = 0; y < pixels.height(); ++y) {
    rows.append('\0');  // the row's filter: none
    rows.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes);
  }
  QByteArray header;
  appendBigEndian(header, static_cast<std::uint32_t>(pixels.width()));
  appendBigEndian(header, static_cast<std::uint32_t>(pixels.height()));
  header.append(static_cast<char>(8));            // bits per channel
  header.append(static_cast<char>(alpha ? 6 : 2));  // RGBA or RGB
  header.append(3, '\0');                         // deflate, filter method 0, not interlaced
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  // qCompress puts the length in four bytes before the zlib stream.
  appendChunk(png, "IDAT", qCompress(rows, kZlibLevel).mid(4));
  appendChunk(png, "IEND", {});
  return png;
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
  QFile file(QDir(dir).filePath(name + QStringLiteral(".png")));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(encodePng(image));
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
