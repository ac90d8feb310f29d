/*
 * Shows one picture file that can be zoomed and panned, decoding it away from the UI thread.
 * setPath drops the old picture and queues a decode; its result comes back through a watcher and
 * starts fitted to the view, with the placeholder painted until then. Wheel, double click and
 * pinch all zoom through setScaleAbout, which keeps the scale between minScale and maxScale. The
 * scale and an offset from the view's centre fully describe what is shown, and clampOffset has to
 * follow a change of either.
 */
#include "app/widgets/zoomable_image_view.h"

#include "app/widgets/td_image.h"
#include "app/widgets/thread_pools.h"

#include <QGestureEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace norvel {

QImage decodeLargePicture(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  const int side = ZoomableImageView::kMaxSide;
  if (size.isValid() && std::max(size.width(), size.height()) > side) {
    // Scaling inside the reader can avoid holding the full-size pixels. The bound is a square, so
    // the result still fits it after the file's orientation turns the picture by 90 degrees.
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // A reader that does not scale while decoding, or a picture without a size in its header.
  if (std::max(image.width(), image.height()) > side) {
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // Painted in one of the raster engine's own formats, so a paint never converts it whole.
  const QImage::Format fast = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (image.format() != fast) image.convertTo(fast);
  return image;
}

namespace {

// Raised on the decode threads and read from outside them, hence atomic. A decode cancelled before
// it starts is not counted.
std::atomic<int> runDecodes{0};

// The full-size decodes' own two threads: a viewer paging quickly starts one decode per page,
// and more threads at once would each keep an allocator arena of these large pictures.
QThreadPool& decodePool() {
  static QThreadPool* const pool = lastingPool(2, QStringLiteral("full-picture-decode"));
  return *pool;
}

// Hands pictures that are no longer shown to a thread of their own to be freed there: giving
// the pages of a large picture back to the system would stall the UI thread, and behind the
// decodes they would be held longer than needed.
void releaseOffThread(QImage picture, QImage preview) {
  if (picture.isNull() && preview.isNull()) return;
  static QThreadPool* const releases = lastingPool(1, QStringLiteral("full-picture-release"));
  // The task takes over the view's references; the pixels are freed here only if no other copy of
  // the image still shares them.
  releases->start([picture = std::move(picture), preview = std::move(preview)]() mutable {
    picture = QImage();
    preview = QImage();
  });
}

}  // namespace

ZoomableImageView::ZoomableImageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
}

ZoomableImageView::~ZoomableImageView() {
  // A decode not yet started never runs; one running finishes on its thread and its picture
  // is dropped with the watcher.
  if (decoding_ != nullptr) {
    decoding_->disconnect(this);
    decoding_->cancel();
  }
  releaseOffThread(std::move(picture_), std::move(preview_));
}

QThreadPool& ZoomableImageView::pool() { return decodePool(); }

int ZoomableImageView::decodesRun() { return runDecodes.load(); }

void ZoomableImageView::setPlaceholder(QImage placeholder) {
  placeholder_ = std::move(placeholder);
  update();
}

void ZoomableImageView::setPath(const QString& path) {
  // Giving the current path again keeps the picture and zoom, and does not retry a decode that
  // failed.
  if (path == path_) return;
  path_ = path;
  releaseOffThread(std::move(picture_), std::move(preview_));
  picture_ = QImage();
  preview_ = QImage();
  scale_ = 0;
  offset_ = {};
  fitted_ = true;
  if (decoding_ != nullptr) {
    // Disconnected first, so the old path's result can never replace the new one's, even if its
    // decode is already running.
    decoding_->disconnect(this);
    decoding_->cancel();
    decoding_->deleteLater();
  }
  decoding_ = new QFutureWatcher<Decoded>(this);
  QFutureWatcher<Decoded>* watcher = decoding_;
  connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher] {
    watcher->deleteLater();
    // Cleared here because the watcher is about to be deleted, and setPath and the destructor
    // would otherwise use a dangling pointer.
    if (decoding_ == watcher) decoding_ = nullptr;
    if (watcher->isCanceled()) return;
    Decoded decoded = watcher->result();
    if (decoded.picture.isNull()) {
      Q_EMIT pictureFailed();
      return;
    }
    picture_ = std::move(decoded.picture);
    preview_ = std::move(decoded.preview);
    // This is 0 while the view has no size, and nothing is painted then; since fitted_ is set, the
    // next resizeEvent works out the real scale.
    scale_ = minScale();
    offset_ = {};
    fitted_ = true;
    update();
    Q_EMIT pictureReady();
  });
  // Set only after the connection above, so that even a decode ending at once is heard. The task
  // captures the path by value and touches no member of the view, which may be gone before it
  // ends.
  watcher->setFuture(QtConcurrent::run(&decodePool(), [path] {
    ++runDecodes;
    Decoded decoded{decodeLargePicture(path), {}};
    const QImage& picture = decoded.picture;
    if (!picture.isNull() && std::max(picture.width(), picture.height()) > kPreviewSide) {
      decoded.preview = picture.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return decoded;
  }));
  update();
}

// The scale at which the whole picture just fits: 2000x1000 in an 800x800 view gives min(0.4, 0.8)
// = 0.4. It exceeds 1 for a picture smaller than the view, which is therefore enlarged.
double ZoomableImageView::minScale() const {
  if (picture_.isNull() || width() <= 0 || height() <= 0) return 0;
  return std::min(width() / double(picture_.width()), height() / double(picture_.height()));
}

double ZoomableImageView::maxScale() const {
  if (picture_.isNull() || width() <= 0 || height() <= 0) return 0;
  // The scale at which the picture covers the view, 0.8 in the example of minScale. kMaxOverCover
  // must not be below 1, or the limits passed to std::clamp could cross.
  const double cover = std::max(width() / double(picture_.width()), height() / double(picture_.height()));
  return kMaxOverCover * cover;
}

QSizeF ZoomableImageView::shownSize() const { return QSizeF(picture_.size()) * scale_; }

QRectF ZoomableImageView::pictureRect() const {
  if (picture_.isNull() || scale_ <= 0) return {};
  const QSizeF shown = shownSize();
  const QPointF centre = QRectF(rect()).center() + offset_;
  return {centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(), shown.height()};
}

// Keeps the picture's edges from being dragged inside the view: 1200 shown in a width of 800
// leaves 200 either way. A side that fits has no room and stays centred.
void ZoomableImageView::clampOffset() {
  const QSizeF shown = shownSize();
  const double roomX = std::max(0.0, (shown.width() - width()) / 2);
  const double roomY = std::max(0.0, (shown.height() - height()) / 2);
  offset_.setX(std::clamp(offset_.x(), -roomX, roomX));
  offset_.setY(std::clamp(offset_.y(), -roomY, roomY));
}

// Zooms so that the picture point under `anchor` stays there. With a view 800 wide, a picture 1600
// wide at 0.5 and an anchor at x = 200, the point is 400; at scale 1 the left edge moves to -200
// and the offset becomes -200 + 800 - 400 = 200. clampOffset may still shift the point near an
// edge.
void ZoomableImageView::setScaleAbout(double scale, QPointF anchor) {
  if (picture_.isNull() || scale_ <= 0) return;
  const double next = std::clamp(scale, minScale(), maxScale());
  if (next == scale_) return;
  const QRectF before = pictureRect();
  const QPointF inPicture = (anchor - before.topLeft()) / scale_;
  const QPointF topLeft = anchor - inPicture * next;
  scale_ = next;
  offset_ = topLeft + QPointF(shownSize().width(), shownSize().height()) / 2 - QRectF(rect()).center();
  // Zooming back out to the minimum makes later resizes refit the picture.
  fitted_ = std::abs(scale_ - minScale()) < 1e-9;
  clampOffset();
  update();
}

void ZoomableImageView::zoomBy(double factor, QPointF anchor) { setScaleAbout(scale_ * factor, anchor); }

bool ZoomableImageView::zoomedIn() const { return scale_ > minScale() * 1.001; }

void ZoomableImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) {
    if (!placeholder_.isNull()) drawFitted(p, placeholder_, rect(), ImageFit::Contain, false);
    return;
  }
  // Only the part in view is drawn, so a zoomed-in picture costs what the view shows.
  const QRectF shown = pictureRect();
  const QRectF visible = shown.intersected(QRectF(rect()));
  if (visible.isEmpty()) return;
  // The preview is used only while it has at least as many pixels across as are shown, so it is
  // never enlarged.
  const bool small = !preview_.isNull() && shown.width() <= preview_.width();
  const QImage& image = small ? preview_ : picture_;
  // Measured against the chosen image, since scale_ holds for picture_ only: a 1600-wide preview
  // shown 800 wide gives 0.5, so 400 visible pixels read 800 of its own.
  const double scale = shown.width() / image.width();
  const QRectF source((visible.x() - shown.x()) / scale, (visible.y() - shown.y()) / scale, visible.width() / scale,
                      visible.height() / scale);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(visible, image, source);
}

void ZoomableImageView::resizeEvent(QResizeEvent*) {
  if (picture_.isNull()) return;
  scale_ = fitted_ ? minScale() : std::clamp(scale_, minScale(), maxScale());
  clampOffset();
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
  if (picture_.isNull()) return event->ignore();
  // A wheel notch is 120 units. The power makes steps reversible: one notch up multiplies by 1.25,
  // one down by 0.8, and fractions of a notch zoom in proportion.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) zoomBy(std::pow(1.25, notches), event->position());
  event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
  // At the fitted scale there is nothing to pan: the drag belongs to the page (a fling closes it).
  if (event->button() != Qt::LeftButton || !zoomedIn()) return event->ignore();
  panning_ = true;
  lastPointer_ = event->position();
  event->accept();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!panning_) return event->ignore();
  offset_ += event->position() - lastPointer_;
  // Advanced even when the offset is clamped, so turning back at an edge moves the picture at
  // once.
  lastPointer_ = event->position();
  clampOffset();
  update();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!panning_) return event->ignore();
  panning_ = false;
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (picture_.isNull()) return event->ignore();
  if (zoomedIn()) {
    setScaleAbout(minScale(), event->position());
  } else {
    const double cover = maxScale() / kMaxOverCover;
    // Toggles between fitted and enlarged. 2000x1000 in 800x800 has a cover of 0.8, so 2.5 * 0.4 =
    // 1 wins; a 2000x500 picture uses its cover of 1.6. Without the second value, a picture of the
    // view's own shape would not zoom, its cover being its minimum.
    setScaleAbout(std::max(cover, 2.5 * minScale()), event->position());
  }
  event->accept();
}

bool ZoomableImageView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The value is a change relative to the present scale: 0.1 zooms by 1.1.
      zoomBy(1.0 + gesture->value(), gesture->position());
      return true;
    }
  } else if (event->type() == QEvent::Gesture) {
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
      }
      gestures->accept(pinch);
      return true;
    }
  }
  // The paint, resize, mouse and wheel handlers above are reached through this call, so whatever
  // is not a handled gesture must go on to it.
  return QWidget::event(event);
}

}  // namespace norvel

#include "moc_zoomable_image_view.cpp"
