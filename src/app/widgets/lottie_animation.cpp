#include "app/widgets/lottie_animation.h"

#include <QFile>
#include <QPainter>

#include <rlottie.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace norvel {

bool looksGzipped(const QByteArray& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

QByteArray gunzip(const QByteArray& bytes, qsizetype limit) {
  if (!looksGzipped(bytes)) return {};
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  QByteArray out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    if (out.size() > limit) {
      status = Z_DATA_ERROR;
      break;
    }
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : QByteArray();
}

LottieAnimation::LottieAnimation(std::unique_ptr<rlottie::Animation> animation) : animation_(std::move(animation)) {}
LottieAnimation::~LottieAnimation() = default;

std::unique_ptr<LottieAnimation> LottieAnimation::fromData(const QByteArray& bytes) {
  const QByteArray json = looksGzipped(bytes) ? gunzip(bytes, kMaxJsonBytes) : bytes;
  if (json.isEmpty() || json.size() > kMaxJsonBytes || !json.trimmed().startsWith('{')) return nullptr;
  // No cache key: rlottie's cache would keep every animation for the life of the process.
  auto animation = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
  if (!animation) return nullptr;
  return std::unique_ptr<LottieAnimation>(new LottieAnimation(std::move(animation)));
}

std::unique_ptr<LottieAnimation> LottieAnimation::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return fromData(file.read(kMaxJsonBytes + 1));
}

int LottieAnimation::frameCount() const { return static_cast<int>(animation_->totalFrame()); }
double LottieAnimation::frameRate() const { return animation_->frameRate(); }

QSize LottieAnimation::naturalSize() const {
  size_t w = 0;
  size_t h = 0;
  animation_->size(w, h);
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

QImage LottieAnimation::frame(int index, QSize size) const {
  if (size.isEmpty()) size = naturalSize();
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image.bits()), static_cast<size_t>(size.width()),
                           static_cast<size_t>(size.height()), static_cast<size_t>(image.bytesPerLine()));
  animation_->renderSync(static_cast<size_t>(std::clamp(index, 0, std::max(0, frameCount() - 1))), surface);
  return image;
}

LottieView::LottieView(std::unique_ptr<LottieAnimation> animation, QWidget* parent)
    : QWidget(parent), animation_(std::move(animation)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!animation_) return;
  const double rate = animation_->frameRate() > 0 ? animation_->frameRate() : 30.0;
  timer_.setInterval(static_cast<int>(std::lround(1000.0 / rate)));
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % std::max(1, animation_->frameCount());
    update();
  });
  timer_.start();
}

void LottieView::paintEvent(QPaintEvent*) {
  if (!animation_) return;
  QPainter p(this);
  p.drawImage(rect(), animation_->frame(frame_, size() * devicePixelRatioF()));
}

}  // namespace norvel
