#include "app/widgets/picture_cache.h"

#include "app/widgets/lottie_animation.h"
#include "app/widgets/thread_pools.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <vector>

namespace norvel {

namespace {

std::atomic<int> uiDecodes{0};

// A blurred cover is read at most this many device pixels on its long side: the blur takes
// every detail away, so the few pixels left are all it needs.
constexpr int kBlurSide = 72;
// A picture that cannot be read at a smaller size and has more pixels than this is brought down
// in two steps.
constexpr qint64 kHugePixels = 16'000'000;

void countThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread()) ++uiDecodes;
}

// The size a picture of `source` pixels is read at for a box of `box` pixels.
QSize targetOf(QSize source, QSize box, PictureCache::Fit fit) {
  if (!source.isValid() || source.isEmpty() || !box.isValid() || box.isEmpty()) return source;
  const double sx = double(box.width()) / source.width();
  const double sy = double(box.height()) / source.height();
  double scale = 1;
  switch (fit) {
    case PictureCache::Fit::Cover:
      scale = std::max(sx, sy);
      break;
    case PictureCache::Fit::Contain:
      scale = std::min(sx, sy);
      break;
    case PictureCache::Fit::Fill:
      return QSize(std::min(box.width(), source.width()), std::min(box.height(), source.height()));
  }
  scale = std::min(scale, 1.0);  // never larger than the file is
  return QSize(std::max(1, int(std::lround(source.width() * scale))),
               std::max(1, int(std::lround(source.height() * scale))));
}

// A huge PNG read row by row and averaged down to `target` as it goes, so that the whole never
// sits in memory (Qt's reader decodes all of it first, and refuses it beyond its allocation
// limit). Null when the file is not such a PNG (an interlaced one included: its rows do not
// come in order), for the caller's own path.
QImage readPngScaled(const QString& path, QSize target) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || target.isEmpty()) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {};
  }
  // Everything longjmp may leave is made before setjmp and outlives it.
  std::vector<png_byte> row;
  std::vector<std::uint64_t> sums;
  std::vector<std::uint32_t> counts;
  QImage out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &file, [](png_structp p, png_bytep data, png_size_t length) {
    auto* source = static_cast<QFile*>(png_get_io_ptr(p));
    if (source->read(reinterpret_cast<char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length)) {
      png_error(p, "short read");
    }
  });
  png_set_user_limits(png, 1'000'000, 1'000'000);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  // Every PNG as 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  const int tw = std::min<int>(target.width(), int(width));
  const int th = std::min<int>(target.height(), int(height));
  out = QImage(tw, th, QImage::Format_RGBA8888);
  row.resize(std::size_t(width) * 4);
  sums.assign(std::size_t(tw) * 4, 0);
  counts.assign(std::size_t(tw), 0);
  std::vector<int> column(width);
  for (png_uint_32 x = 0; x < width; ++x) column[x] = int(std::uint64_t(x) * tw / width);
  int current = 0;
  const auto flush = [&](int y) {
    uchar* line = out.scanLine(y);
    for (int x = 0; x < tw; ++x) {
      const std::uint32_t n = std::max<std::uint32_t>(1, counts[std::size_t(x)]);
      for (int c = 0; c < 4; ++c) line[x * 4 + c] = uchar(sums[std::size_t(x) * 4 + c] / n);
    }
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
  };
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    const int ty = int(std::uint64_t(y) * th / height);
    if (ty != current) {
      flush(current);
      current = ty;
    }
    for (png_uint_32 x = 0; x < width; ++x) {
      const std::size_t cell = std::size_t(column[x]);
      for (int c = 0; c < 4; ++c) sums[cell * 4 + c] += row[std::size_t(x) * 4 + c];
      ++counts[cell];
    }
  }
  flush(current);
  png_destroy_read_struct(&png, &info, nullptr);
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage readScaled(QImageReader& reader, QSize box, PictureCache::Fit fit) {
  reader.setAutoTransform(true);
  QSize source = reader.size();
  // A quarter-turned picture is measured before it is turned: the box turns with it.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) box.transpose();
  if (!source.isValid() || source.isEmpty()) return reader.read();
  const QSize target = targetOf(source, box, fit);
  // JPEG decodes straight at a fraction of its size.
  if (reader.format() == "jpeg" || target == source) {
    reader.setScaledSize(target);
    return reader.read();
  }
  if (reader.format() == "png" && qint64(source.width()) * source.height() > kHugePixels) {
    QImage image = readPngScaled(reader.fileName(), target);
    if (!image.isNull()) return image;
  }
  // Other formats decode whole, within a bound on what the whole may take. A huge picture is
  // first brought down cheaply in its own format (a smooth scale of all of it would convert it
  // to 32 bits) to four times the size wanted, which keeps the smooth step free of moiré.
  reader.setAllocationLimit(kDecodeLimitMb);
  QImage image = reader.read();
  if (image.isNull()) return image;
  QSize wanted = target;
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) wanted.transpose();
  if (qint64(image.width()) * image.height() > kHugePixels && image.width() > 4 * wanted.width() &&
      image.height() > 4 * wanted.height()) {
    image = image.scaled(wanted * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage blurredCover(const QImage& image, QSize device, double dpr, double sigma) {
  if (image.isNull()) return {};
  // The cover's device size, brought down to the working size; the blur shrinks with it.
  const double side = std::max(device.width(), device.height());
  const double shrink = side > kBlurSide ? kBlurSide / side : 1.0;
  const QSize work(std::max(1, int(std::lround(device.width() * shrink))),
                   std::max(1, int(std::lround(device.height() * shrink))));
  const QImage small = image.scaled(work, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return PictureCache::gaussianBlur(small, std::max(0.8, sigma * dpr * shrink));
}

}  // namespace

PictureCache::PictureCache(qint64 budget, QObject* parent) : QObject(parent), cache_(budget) {}

PictureCache::~PictureCache() = default;

int PictureCache::uiThreadDecodes() { return uiDecodes.load(); }

QThreadPool& PictureCache::pool() {
  // Two threads: enough to keep up with a fast scroll, few enough to leave the UI its core.
  static QThreadPool* const shared = lastingPool(2, QStringLiteral("picture-decode"));
  return *shared;
}

QString PictureCache::keyOf(const QString& source, QSize device, Fit fit, double sigma) {
  return QStringLiteral("%1|%2x%3|%4|%5")
      .arg(source)
      .arg(device.width())
      .arg(device.height())
      .arg(static_cast<int>(fit))
      .arg(sigma);
}

QImage PictureCache::decodeScaled(const QString& path, QSize device, Fit fit) {
  countThread();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = file.peek(2);
  if (looksGzipped(head) || head.startsWith('{')) {
    const auto animation = LottieAnimation::fromData(file.read(LottieAnimation::kMaxJsonBytes + 1));
    return animation ? animation->frame(0, device.isEmpty() ? QSize(128, 128) : device) : QImage();
  }
  file.close();
  QImageReader reader(path);
  return readScaled(reader, device, fit);
}

QImage PictureCache::gaussianBlur(const QImage& input, double sigma) {
  if (input.isNull()) return {};
  QImage image = input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (sigma <= 0) return image;
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-(i * i) / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(i + radius)] = v;
    sum += v;
  }
  for (double& v : kernel) v /= sum;
  const int w = image.width();
  const int h = image.height();
  QImage pass(w, h, QImage::Format_ARGB32_Premultiplied);
  // One direction at a time: along the rows into `pass`, then along the columns back.
  const auto blurLine = [&](auto pixelAt, auto store, int length) {
    for (int x = 0; x < length; ++x) {
      double a = 0, r = 0, g = 0, b = 0;
      for (int k = -radius; k <= radius; ++k) {
        const QRgb px = pixelAt(std::clamp(x + k, 0, length - 1));
        const double f = kernel[static_cast<std::size_t>(k + radius)];
        a += qAlpha(px) * f;
        r += qRed(px) * f;
        g += qGreen(px) * f;
        b += qBlue(px) * f;
      }
      const auto c = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
      store(x, qRgba(c(r), c(g), c(b), c(a)));
    }
  };
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(pass.scanLine(y));
    blurLine([in](int i) { return in[i]; }, [out](int i, QRgb v) { out[i] = v; }, w);
  }
  for (int x = 0; x < w; ++x) {
    blurLine([&pass, x](int i) { return reinterpret_cast<const QRgb*>(pass.constScanLine(i))[x]; },
             [&image, x](int i, QRgb v) { reinterpret_cast<QRgb*>(image.scanLine(i))[x] = v; }, h);
  }
  return image;
}

template <typename Work>
QImage PictureCache::lookUp(const QString& key, Work work) {
  if (const QImage* cached = cache_.object(key)) return *cached;  // null: it did not decode
  if (running_.contains(key)) return {};
  running_.insert(key);
  ++started_;
  // The watcher is this object's child: when the cache goes first, so does the watcher, and
  // the finished decode reaches nobody.
  auto* watcher = new QFutureWatcher<QImage>(this);
  QObject::connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
    watcher->deleteLater();
    running_.erase(key);
    auto* image = new QImage(watcher->result());
    const qsizetype cost = image->sizeInBytes();
    // A picture larger than the whole budget is not kept; it is handed out as a failure would be.
    if (cost > cache_.maxCost()) *image = QImage();
    cache_.insert(key, image, image->isNull() ? 0 : cost);
    Q_EMIT ready(key);
  });
  watcher->setFuture(QtConcurrent::run(&pool(), std::move(work)));
  return {};
}

QImage PictureCache::picture(const QString& path, QSize device, Fit fit) {
  if (path.isEmpty()) return {};
  return lookUp(keyOf(path, device, fit), [path, device, fit] { return decodeScaled(path, device, fit); });
}

QImage PictureCache::blurred(const QString& path, QSize device, double dpr, double sigma) {
  if (path.isEmpty()) return {};
  return lookUp(keyOf(path, device, Fit::Cover, sigma), [path, device, dpr, sigma] {
    // Read small at once: the cover needs no more pixels than it keeps.
    const double side = std::max(device.width(), device.height());
    const double shrink = side > kBlurSide ? kBlurSide / side : 1.0;
    const QSize small(std::max(1, int(device.width() * shrink)), std::max(1, int(device.height() * shrink)));
    return blurredCover(decodeScaled(path, small, Fit::Cover), device, dpr, sigma);
  });
}

namespace {

QImage readBytes(const QByteArray& data) {
  QByteArray bytes = QByteArray::fromBase64(data, QByteArray::AbortOnBase64DecodingErrors);
  if (bytes.isEmpty()) bytes = data;
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  return reader.read();
}

}  // namespace

QImage PictureCache::minithumbnail(const QString& key, const QByteArray& data) {
  if (data.isEmpty()) return {};
  return lookUp(keyOf(key, {}, Fit::Cover), [data] {
    countThread();
    return readBytes(data);
  });
}

QImage PictureCache::blurredBytes(const QString& key, const QByteArray& data, QSize device, double dpr, double sigma) {
  if (data.isEmpty()) return {};
  return lookUp(keyOf(key, device, Fit::Cover, sigma), [data, device, dpr, sigma] {
    countThread();
    return blurredCover(readBytes(data), device, dpr, sigma);
  });
}

const Provider<std::shared_ptr<PictureCache>> pictureCacheProvider("pictureCacheProvider", [](Ref&) {
  return std::make_shared<PictureCache>();
});

}  // namespace norvel

#include "moc_picture_cache.cpp"
