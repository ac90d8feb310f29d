#include "app/widgets/td_image.h"

#include "app/state/providers.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <rlottie.h>
#include <zlib.h>

namespace norvel {

namespace {

// Whole gzip member of at most `limit` bytes once inflated; empty when it is not gzip.
QByteArray gunzip(const QByteArray& data, qsizetype limit) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f || static_cast<unsigned char>(data[1]) != 0x8b) {
    return {};
  }
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  QByteArray out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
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

QImage lottieFrame(const QByteArray& json, QSize size) {
  if (size.isEmpty()) size = QSize(128, 128);
  auto animation = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
  if (!animation) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image.bits()), static_cast<size_t>(size.width()),
                           static_cast<size_t>(size.height()), static_cast<size_t>(image.bytesPerLine()));
  animation->renderSync(0, surface);
  return image;
}

}  // namespace

void drawFitted(QPainter& painter, const QImage& image, const QRectF& box, ImageFit fit, bool smooth) {
  if (image.isNull() || box.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  const QSizeF source = image.size();
  QRectF target = box;
  if (fit != ImageFit::Fill) {
    const QSizeF scaled = source.scaled(box.size(), fit == ImageFit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                            : Qt::KeepAspectRatio);
    target = QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                    scaled.height());
  }
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  painter.drawImage(target, image);
  painter.restore();
}

QImage decodePicture(const QString& path, QSize size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  constexpr qsizetype kLimit = 16 * 1024 * 1024;
  const QByteArray head = file.peek(2);
  if (head.size() == 2 && static_cast<unsigned char>(head[0]) == 0x1f && static_cast<unsigned char>(head[1]) == 0x8b) {
    const QByteArray json = gunzip(file.read(kLimit), kLimit);
    return json.isEmpty() ? QImage() : lottieFrame(json, size);
  }
  if (file.peek(1) == "{") return lottieFrame(file.read(kLimit), size);
  file.close();
  QImageReader reader(path);
  reader.setAutoTransform(true);
  return reader.read();
}

QImage decodeMinithumbnail(const td_api::TdObject* object) {
  const auto* mini = dynamic_cast<const td_api::Minithumbnail*>(object);
  if (mini == nullptr || mini->data.empty()) return {};
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(mini->data));
  return QImage::fromData(bytes);
}

TdImage::TdImage(ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  minithumbnail_ = decodeMinithumbnail(options_.minithumbnail.get());
  if (!options_.size.isEmpty()) resize(options_.size);
  const auto* file = dynamic_cast<const td_api::File*>(options_.file.get());
  if (file == nullptr) return;
  const auto id = static_cast<std::int32_t>(file->id);
  const bool download = options_.download;
  new ViewWatch(this, container, [this, id, download](ViewWatch& w) {
    const AsyncValue<td_api::TdObjectPtr> live = download ? w.watch(fileProvider(id)) : w.watch(fileStateProvider(id));
    follow(live.hasValue() && live.value() ? live.value() : options_.file);
  });
}

void TdImage::follow(const td_api::TdObjectPtr& object) {
  const auto* file = dynamic_cast<const td_api::File*>(object.get());
  const bool complete = file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
  if (!complete) {
    if (!picture_.isNull()) {
      picture_ = QImage();
      shownPath_.clear();
      update();
    }
    return;
  }
  const QString path = QString::fromStdString(file->local->path);
  if (path == shownPath_ || path == failedPath_) return;
  QImage next = decodePicture(path, size() * devicePixelRatioF());
  if (next.isNull()) {
    // The base stays; the same broken file is not decoded again on every rebuild.
    failedPath_ = path;
    picture_ = QImage();
    shownPath_.clear();
  } else {
    picture_ = std::move(next);
    shownPath_ = path;
  }
  update();
}

TdImage::Showing TdImage::showing() const {
  if (!picture_.isNull()) return Showing::Picture;
  if (!minithumbnail_.isNull()) return Showing::Minithumbnail;
  if (options_.placeholder) return Showing::Placeholder;
  return Showing::Nothing;
}

QSize TdImage::sizeHint() const { return options_.size.isEmpty() ? QWidget::sizeHint() : options_.size; }

void TdImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  if (options_.circle) {
    QPainterPath clip;
    clip.addEllipse(box);
    p.setClipPath(clip);
  }
  switch (showing()) {
    case Showing::Picture: drawFitted(p, picture_, box, options_.fit); break;
    case Showing::Minithumbnail: drawFitted(p, minithumbnail_, box, options_.fit, false); break;
    case Showing::Placeholder: options_.placeholder(p, box); break;
    case Showing::Nothing: break;
  }
}

}  // namespace norvel
