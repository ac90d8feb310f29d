#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class QThreadPool;

namespace norvel {

// Decodes a local picture for showing full screen, on a worker thread: the size is read first,
// Qt's allocation limit (128 MB) stays, and a picture whose longer side exceeds kMaxSide is
// decoded scaled down to it. Null when the file does not decode (or exceeds the limit).
QImage decodeLargePicture(const QString& path);

// A local picture on the viewer's black page that the user zooms and pans. The smallest scale
// fits the whole picture inside the view, the largest is 4 × the scale at which it covers the
// view; there is no rotation. The wheel and pinch zoom about the pointer, a double click zooms
// in there (or back out to fit), and a drag pans while zoomed in. At the fitted scale the view
// leaves drags to its parent (the viewer closes on a vertical fling).
//
// Until the picture is decoded (decodeLargePicture, on one of two threads of its own) and when
// it does not decode, the placeholder is drawn fitted. A decode not yet started when the path
// changes or the view goes is never run, and a picture let go is freed off the UI thread. Emits `pictureReady` or `pictureFailed` once per
// path. UI thread only.
class ZoomableImageView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxSide = 8192;
  static constexpr double kMaxOverCover = 4.0;

  explicit ZoomableImageView(QWidget* parent = nullptr);
  ~ZoomableImageView() override;

  void setPlaceholder(QImage placeholder);
  void setPath(const QString& path);
  const QString& path() const { return path_; }

  bool hasPicture() const { return !picture_.isNull(); }
  // The threads the decodes run on (two: for tests and benchmarks that wait for them), and the
  // decodes that ran on them since the process started (one cancelled before it began is none).
  static QThreadPool& pool();
  static int decodesRun();
  QSize pictureSize() const { return picture_.size(); }

  double scale() const { return scale_; }
  double minScale() const;
  double maxScale() const;
  // Multiplies the scale by `factor` (clamped to the limits) keeping the picture's point under
  // `anchor` (view coordinates) where it is.
  void zoomBy(double factor, QPointF anchor);
  // Where the picture is drawn, in view coordinates.
  QRectF pictureRect() const;

 Q_SIGNALS:
  void pictureReady();
  void pictureFailed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QSizeF shownSize() const;
  void clampOffset();
  void setScaleAbout(double scale, QPointF anchor);
  bool zoomedIn() const;

  QString path_;
  QImage placeholder_;
  QImage picture_;
  // The picture and a copy of at most kPreviewSide on a side, drawn while the picture is shown
  // smaller than the copy: scaling the whole picture down at every paint would stall the UI.
  struct Decoded {
    QImage picture;
    QImage preview;
  };
  static constexpr int kPreviewSide = 2048;
  QImage preview_;
  QFutureWatcher<Decoded>* decoding_ = nullptr;
  double scale_ = 0;    // 0 until a picture and a size are known: then the fitted scale
  QPointF offset_;      // the picture's centre less the view's centre
  bool fitted_ = true;  // follows the fitted scale when the view is resized
  bool panning_ = false;
  QPointF lastPointer_;
};

}  // namespace norvel
