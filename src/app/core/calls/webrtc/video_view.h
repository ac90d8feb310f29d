#pragma once

#include <QPointer>
#include <QWidget>

namespace norvel::webrtc {

class VideoRenderer;

// Shows a VideoRenderer's frames filling the widget's box: the frame is scaled to cover it,
// keeping its proportions, and the overflow is cut equally on both sides; optionally mirrored
// (the user's own camera). Does not own the renderer; shows nothing once it is gone.
class VideoView : public QWidget {
  Q_OBJECT

 public:
  explicit VideoView(QWidget* parent = nullptr);

  void setRenderer(VideoRenderer* renderer);
  void setMirrored(bool mirrored);
  bool mirrored() const { return mirrored_; }

  // The part of a `frame`-sized image that covers a `box`-sized view.
  static QRect coverSource(QSize frame, QSize box);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<VideoRenderer> renderer_;
  QMetaObject::Connection frames_;
  bool mirrored_ = false;
};

}  // namespace norvel::webrtc
