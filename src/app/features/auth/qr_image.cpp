/*
 * Encodes a text as a QR code and paints it module by module into an image.
 */
#include "app/features/auth/auth_screens.h"

#include <qrencode.h>

#include <memory>

namespace norvel {

QImage qrImage(const QString& text, int module) {
  if (text.isEmpty() || module < 1) return {};
  const QByteArray bytes = text.toUtf8();
  // Medium error correction; the whole link in byte mode, so it is encoded exactly.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                        QR_ECLEVEL_M),
      QRcode_free);
  if (!code) return {};
  const int width = code->width;
  // The quiet zone counts on both sides: a code 25 modules wide at 4 pixels each gives (25 + 8) *
  // 4 = 132 pixels, with the first module at pixel 16.
  const int side = (width + 2 * kQrQuietZone) * module;
  const int offset = kQrQuietZone * module;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only the lowest bit tells dark from light; the library keeps other details of the module
      // in the higher bits.
      if ((code->data[y * width + x] & 1) == 0) continue;
      for (int dy = 0; dy < module; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(offset + y * module + dy));
        for (int dx = 0; dx < module; ++dx) line[offset + x * module + dx] = qRgb(0, 0, 0);
      }
    }
  }
  return image;
}

}  // namespace norvel
