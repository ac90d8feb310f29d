#include "app/widgets/td_image.h"

#include "app/state/session/account_holders.h"
#include "app/widgets/lottie_animation.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace norvel {

void drawFitted(QPainter& painter, const QImage& image, const QRectF& box, ImageFit fit, bool smooth) {
  if (image.isNull() || box.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  const QSizeF source = image.size();
  QRectF target = box;
  if (fit != ImageFit::Fill) {
    const QSizeF scaled =
        source.scaled(box.size(), fit == ImageFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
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
  const QByteArray head = file.peek(2);
  if (looksGzipped(head) || head.startsWith('{')) {
    const auto animation = LottieAnimation::fromData(file.read(LottieAnimation::kMaxJsonBytes + 1));
    return animation ? animation->frame(0, size.isEmpty() ? QSize(128, 128) : size) : QImage();
  }
  file.close();
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // Read at the size asked for, never the whole of a large file, and within a bound on what
  // a decode may take.
  reader.setAllocationLimit(kDecodeLimitMb);
  const QSize source = reader.size();
  if (source.isValid() && !size.isEmpty() && (source.width() > size.width() || source.height() > size.height())) {
    QSize box = size;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) box.transpose();
    reader.setScaledSize(source.scaled(box, Qt::KeepAspectRatioByExpanding).boundedTo(source));
  }
  return reader.read();
}

QImage decodeMinithumbnail(const td_api::Minithumbnail* mini) {
  if (mini == nullptr || mini->data.empty()) return {};
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(mini->data));
  return QImage::fromData(bytes);
}

namespace {

PictureCache::Fit cacheFit(ImageFit fit) {
  switch (fit) {
    case ImageFit::Cover:
      return PictureCache::Fit::Cover;
    case ImageFit::Contain:
      return PictureCache::Fit::Contain;
    case ImageFit::Fill:
      return PictureCache::Fit::Fill;
  }
  return PictureCache::Fit::Cover;
}

}  // namespace

TdImage::TdImage(ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  try {
    cache_ = container.read(pictureCacheProvider);
  } catch (const std::exception&) {
    // Without the shared cache (a container of a test's own) the picture gets one of its own.
  }
  if (cache_ == nullptr) cache_ = std::make_shared<PictureCache>();
  QObject::connect(cache_.get(), &PictureCache::ready, this, [this](const QString& key) {
    if (key == pendingKey_) take();
  });
  minithumbnail_ = decodeMinithumbnail(options_.minithumbnail.get());
  if (!options_.size.isEmpty()) resize(options_.size);
  // A picture is read at the size it is shown: one that arrives before the view has a size
  // waits for its first one instead of being read whole.
  struct ResizeWatch final : QObject {
    std::function<void()> onResize;
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize && onResize) onResize();
      return false;
    }
  };
  auto* watch = new ResizeWatch(this);
  watch->onResize = [this] {
    if (pendingPath_.isEmpty() || !pendingKey_.isEmpty() || size().isEmpty()) return;
    pendingSize_ = size() * devicePixelRatioF();
    pendingKey_ = PictureCache::keyOf(pendingPath_, pendingSize_, cacheFit(options_.fit));
    take();
  };
  installEventFilter(watch);
  if (options_.file == nullptr) return;
  const auto id = static_cast<std::int32_t>(options_.file->id);
  const bool download = options_.download;
  new ViewWatch(this, container, [this, id, download](ViewWatch& w) {
    using Live = AsyncValue<std::shared_ptr<const td_api::File>>;
    const Live live = download ? w.watch(fileProvider(id)) : w.watch(fileStateProvider(id));
    follow(live.hasValue() && live.value() ? live.value() : options_.file);
  });
}

void TdImage::follow(const std::shared_ptr<const td_api::File>& file) {
  const bool complete =
      file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
  if (!complete) {
    pendingPath_.clear();
    pendingKey_.clear();
    if (!picture_.isNull()) {
      picture_ = QImage();
      shownPath_.clear();
      update();
    }
    return;
  }
  const QString path = QString::fromStdString(file->local->path);
  if (path == shownPath_ || path == failedPath_ || path == pendingPath_) return;
  pendingPath_ = path;
  pendingSize_ = size() * devicePixelRatioF();
  pendingKey_.clear();
  if (pendingSize_.isEmpty()) return;  // read once the view has a size
  pendingKey_ = PictureCache::keyOf(path, pendingSize_, cacheFit(options_.fit));
  take();
}

void TdImage::take() {
  if (pendingPath_.isEmpty() || pendingKey_.isEmpty()) return;
  QImage next = cache_->picture(pendingPath_, pendingSize_, cacheFit(options_.fit));
  if (next.isNull()) {
    // Still decoding: the base (or the previous picture) stays until it is there; a null
    // picture in the cache is a file that did not decode.
    if (cache_->contains(pendingKey_)) {
      // The base stays; the same broken file is not decoded again on every rebuild.
      failedPath_ = pendingPath_;
      pendingPath_.clear();
      pendingKey_.clear();
      picture_ = QImage();
      shownPath_.clear();
      update();
    }
    return;
  }
  picture_ = std::move(next);
  shownPath_ = pendingPath_;
  pendingPath_.clear();
  pendingKey_.clear();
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
    case Showing::Picture:
      drawFitted(p, picture_, box, options_.fit);
      break;
    case Showing::Minithumbnail:
      drawFitted(p, minithumbnail_, box, options_.fit, false);
      break;
    case Showing::Placeholder:
      options_.placeholder(p, box);
      break;
    case Showing::Nothing:
      break;
  }
}

}  // namespace norvel
