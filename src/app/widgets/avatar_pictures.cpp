#include "app/widgets/avatar_pictures.h"

#include "app/widgets/thread_pools.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace norvel {

namespace {

// A minithumbnail is a few dozen pixels; anything declaring more is not one.
constexpr int kMinithumbnailLimit = 100;

// How far below the rest of the process the decoding threads run (in nice steps).
constexpr int kDecodeNiceness = 10;

// Runs the calling thread kDecodeNiceness steps nicer than it was, once per thread (on Linux
// the nice value belongs to the thread): where a decode and the UI thread share a core, the
// frame goes first and the decode takes what the frame leaves.
void decodeBelowTheUiThread() {
  static thread_local const bool lowered = [] {
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (now == -1 && errno != 0) return false;
    return setpriority(PRIO_PROCESS, 0, std::min(19, now + kDecodeNiceness)) == 0;
  }();
  (void)lowered;
}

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

// Where the pool leaves finished decodes for their owner.
struct AvatarPictures::Inbox {
  struct Done {
    QString key;
    QImage image;
    double dpr = 1;
  };
  std::mutex lock;
  AvatarPictures* owner = nullptr;  // guarded by lock; null once the owner is gone
  std::vector<Done> done;           // guarded by lock
  bool collecting = false;          // guarded by lock: a call to collect() is on its way

  // On the pool: leaves one decode and, unless one is on its way, asks the owner to collect.
  void deliver(Done decoded) {
    const std::lock_guard<std::mutex> held(lock);
    if (owner == nullptr) return;
    done.push_back(std::move(decoded));
    if (collecting) return;
    collecting = true;
    // The owner cannot go while the lock is held: its destructor takes it first.
    QMetaObject::invokeMethod(owner, &AvatarPictures::collect, Qt::QueuedConnection);
  }
};

AvatarPictures::AvatarPictures(int capacity, QObject* parent)
    : QObject(parent), inbox_(std::make_shared<Inbox>()), cache_(capacity) {
  inbox_->owner = this;
}

AvatarPictures::~AvatarPictures() {
  const std::lock_guard<std::mutex> held(inbox_->lock);
  inbox_->owner = nullptr;
  inbox_->done.clear();
}

void AvatarPictures::collect() {
  std::vector<Inbox::Done> done;
  {
    const std::lock_guard<std::mutex> held(inbox_->lock);
    done.swap(inbox_->done);
    inbox_->collecting = false;
  }
  for (Inbox::Done& decoded : done) {
    running_.erase(decoded.key);
    auto* picture = new QPixmap;
    if (!decoded.image.isNull()) {
      *picture = QPixmap::fromImage(std::move(decoded.image));
      picture->setDevicePixelRatio(decoded.dpr);
    }
    cache_.insert(decoded.key, picture);
  }
  // Announced once all are in: a slot that repaints finds every picture of this batch.
  for (const Inbox::Done& decoded : done) Q_EMIT ready(decoded.key);
}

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
  pool().start([inbox = inbox_, key, source, path, data, device, deviceCorner, dpr] {
    decodeBelowTheUiThread();
    QImage image = source == Source::File ? decodeFile(path, device, deviceCorner)
                                          : decodeRoundedMinithumbnail(data, device, deviceCorner);
    inbox->deliver({key, std::move(image), dpr});
  });
  return {};
}

}  // namespace norvel

#include "moc_avatar_pictures.cpp"
