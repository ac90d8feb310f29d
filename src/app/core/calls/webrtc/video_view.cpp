/*
 * Paints the renderer's latest frame over the whole widget. A new frame or a changed setting only
 * schedules a repaint through update(); paintEvent then pulls whatever frame is current, so
 * several signals before one paint cost a single drawing.
 */
#include "app/core/calls/webrtc/video_view.h"

#include "app/core/calls/webrtc/video_renderer.h"

#include <QPainter>

namespace norvel::webrtc {

// Qt does not clear an opaque widget before painting, so paintEvent has to cover every pixel
// itself; its black fill does that even without a frame.
VideoView::VideoView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void VideoView::setRenderer(VideoRenderer* renderer) {
  disconnect(frames_);
  renderer_ = renderer;
  if (renderer) frames_ = connect(renderer, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
  update();
}

void VideoView::setMirrored(bool mirrored) {
  if (mirrored_ == mirrored) return;
  mirrored_ = mirrored;
  update();
}

QRect VideoView::coverSource(QSize frame, QSize box) {
  if (frame.isEmpty() || box.isEmpty()) return {};
  // Compared in 64 bits: width times height of two large sizes overflows an int.
  const qint64 frameWide = qint64(frame.width()) * box.height();
  const qint64 boxWide = qint64(box.width()) * frame.height();
  // A frame wider than the box loses its sides. For 1280x720 in 400x400, 512000 > 288000, so the
  // width is 288000 / 400 = 720 and the cut starts at (1280 - 720) / 2 = 280.
  if (frameWide > boxWide) {
    const int width = static_cast<int>(boxWide / box.height());
    return {(frame.width() - width) / 2, 0, width, frame.height()};
  }
  const int height = static_cast<int>(frameWide / box.width());
  return {0, (frame.height() - height) / 2, frame.width(), height};
}

void VideoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!renderer_) return;
  const QImage frame = renderer_->frame();
  const QRect source = coverSource(frame.size(), size());
  if (source.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (mirrored_) {
    // Scaling by -1 alone would draw to the left of the widget; the shift by its width brings the
    // flipped picture back into view.
    painter.translate(width(), 0);
    painter.scale(-1, 1);
  }
  painter.drawImage(rect(), frame, source);
}

}  // namespace norvel::webrtc

#include "moc_video_view.cpp"
