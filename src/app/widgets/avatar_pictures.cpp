#include "app/widgets/avatar_pictures.h"

#include "app/widgets/thread_pools.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace norvel {

namespace {

// A minithumbnail is a few dozen pixels; anything declaring more is not one.
constexpr int kMinithumbnailLimit = 100;

// The device-pixel square of `image` cut to a circle (a negative `corner`) or to a square with
// corners of `corner` device pixels; `image` is at that size already when it was read at it,
// else it is scaled to cover.
QImage roundOf(const QImage& image, int device, double corner) {
  QImage out(device, device, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  if (corner < 0) {
    shape.addEllipse(QRectF(0, 0, device, device));
  } else {
    shape.addRoundedRect(QRectF(0, 0, device, device), corner, corner);
  }
  p.setClipPath(shape);
  const QImage scaled = image.width() == device && image.height() == device
                            ? image
                            : image.scaled(device, device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  p.drawImage(QPointF((device - scaled.width()) / 2.0, (device - scaled.height()) / 2.0), scaled);
  p.end();
  return out;
}

// Runs on the pool: reads the file straight at the size shown (JPEG decodes at a fraction of
// its size for free), the square from the middle of a picture that is not square.
QImage decodeFile(const QString& path, int device, double corner) {
  QImageReader reader(path);
  const QSize source = reader.size();
  if (source.isValid() && source.width() > 0 && source.height() > 0) {
    const QSize target = source.scaled(device, device, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(target);
    reader.setScaledClipRect(QRect((target.width() - device) / 2, (target.height() - device) / 2, device, device));
  }
  const QImage image = reader.read();
  return image.isNull() ? QImage() : roundOf(image, device, corner);
}

QImage decodeRoundedMinithumbnail(const QByteArray& data, int device, double corner) {
  QByteArray bytes = QByteArray::fromBase64(data, QByteArray::AbortOnBase64DecodingErrors);
  if (bytes.isEmpty()) bytes = data;
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.width() > kMinithumbnailLimit || declared.height() > kMinithumbnailLimit) {
    return {};
  }
  const QImage image = reader.read();
  return image.isNull() ? QImage() : roundOf(image, device, corner);
}

}  // namespace

AvatarPictures::AvatarPictures(int capacity, QObject* parent) : QObject(parent), cache_(capacity) {}

AvatarPictures::~AvatarPictures() = default;

QThreadPool& AvatarPictures::pool() {
  // Two threads: enough to keep up with a fast scroll, few enough to leave the UI its core.
  static QThreadPool* const shared = lastingPool(2, QStringLiteral("avatar-decode"));
  return *shared;
}

QPixmap AvatarPictures::file(const QString& key, const QString& path, int size, double dpr, double corner) {
  return lookUp(key, Source::File, path, {}, size, dpr, corner);
}

QPixmap AvatarPictures::minithumbnail(const QString& key, const QByteArray& data, int size, double dpr, double corner) {
  return lookUp(key, Source::Minithumbnail, {}, data, size, dpr, corner);
}

QPixmap AvatarPictures::lookUp(const QString& key, Source source, const QString& path, const QByteArray& data, int size,
                               double dpr, double corner) {
  if (const QPixmap* cached = cache_.object(key)) return *cached;  // null: it did not decode
  if (running_.contains(key)) return {};
  running_.insert(key);
  ++started_;
  const int device = std::max(1, static_cast<int>(size * dpr));
  const double deviceCorner = corner < 0 ? corner : corner * dpr;
  // The watcher is this object's child: when the owner goes first, so does the watcher, and the
  // finished decode reaches nobody.
  auto* watcher = new QFutureWatcher<QImage>(this);
  QObject::connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, dpr] {
    watcher->deleteLater();
    running_.erase(key);
    const QImage image = watcher->result();
    auto* picture = new QPixmap;
    if (!image.isNull()) {
      *picture = QPixmap::fromImage(image);
      picture->setDevicePixelRatio(dpr);
    }
    cache_.insert(key, picture);
    Q_EMIT ready(key);
  });
  watcher->setFuture(
      source == Source::File
          ? QtConcurrent::run(&pool(), [path, device, deviceCorner] { return decodeFile(path, device, deviceCorner); })
          : QtConcurrent::run(&pool(), [data, device, deviceCorner] {
              return decodeRoundedMinithumbnail(data, device, deviceCorner);
            }));
  return {};
}

}  // namespace norvel

#include "moc_avatar_pictures.cpp"
