#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace norvel {

// Wraps a message bubble: dragging it to the left reveals a reply badge, and letting go at 64 or
// more runs the reply action; the bubble then glides back over 200 ms. Only horizontal drags are
// taken; the child keeps its own clicks and presses. Owns its child; UI thread only.
class SwipeToReply final : public QWidget {
 public:
  static constexpr double kMaxOffset = 96;
  static constexpr double kArmAt = 64;

  SwipeToReply(QWidget* child, std::function<void()> reply, QWidget* parent = nullptr);
  ~SwipeToReply() override;

  // A light impact each time the drag crosses 64 outward (nothing on the desktop by default).
  void setHaptic(std::function<void()> haptic) { haptic_ = std::move(haptic); }

  // One horizontal drag update; dx < 0 is to the left.
  void onDragUpdate(double dx);
  // The end of the drag: the reply when armed, then the return animation.
  void onDragEnd();

  double offset() const { return offset_; }
  bool armed() const { return armed_; }
  bool returning() const;
  QWidget* child() const { return child_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setOffset(double offset);

  QWidget* child_;
  std::function<void()> reply_;
  std::function<void()> haptic_;
  double offset_ = 0;
  double releaseOffset_ = 0;
  bool armed_ = false;
  QVariantAnimation* back_ = nullptr;
  // The mouse gesture on the child: pressed at, and whether it became a horizontal drag.
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressAt_;
  QPointF lastAt_;
};

}  // namespace norvel
