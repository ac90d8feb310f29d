/*
 * Turns mouse drags on the wrapped child into an offset to the left. eventFilter tells a drag from
 * a click and feeds onDragUpdate and onDragEnd; both the drag and the return animation then go
 * through setOffset, which moves the child and repaints the badge behind it.
 */
#include "app/widgets/swipe_to_reply.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/painters.h"
#include "app/widgets/ui_theme.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// Movement before a press becomes a drag, so clicks stay clicks.
constexpr double kSlop = 6;

QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

}  // namespace

// `child` must not be null: it is reparented and used without a check from here on.
SwipeToReply::SwipeToReply(QWidget* child, std::function<void()> reply, QWidget* parent)
    : QWidget(parent), child_(child), reply_(std::move(reply)) {
  child_->setParent(this);
  child_->installEventFilter(this);
  back_ = new QVariantAnimation(this);
  back_->setDuration(200);
  back_->setStartValue(0.0);
  back_->setEndValue(1.0);
  back_->setEasingCurve(easeOut());
  // The animated value runs from 0 to 1 and scales the offset at release: let go at 80, a value of
  // 0.25 puts the bubble at 60.
  QObject::connect(back_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& value) { setOffset(releaseOffset_ * (1.0 - value.toDouble())); });
}

// The animation is a child object, deleted only after this class's own members are gone, so it is
// stopped while they still exist.
SwipeToReply::~SwipeToReply() { back_->stop(); }

bool SwipeToReply::returning() const { return back_->state() == QAbstractAnimation::Running; }

QSize SwipeToReply::sizeHint() const { return child_->sizeHint(); }

void SwipeToReply::onDragUpdate(double dx) {
  if (returning()) back_->stop();
  // The further out, the stiffer the drag: 10 to the left moves the bubble 10 from rest, but only
  // 5 at an offset of 67.2. The factor stays above 0.28 even at kMaxOffset, so the direction never
  // flips.
  const double next = std::clamp(offset_ - dx * (1.0 - offset_ / (kMaxOffset * 1.4)), 0.0, kMaxOffset);
  const bool nowArmed = next >= kArmAt;
  if (nowArmed && !armed_ && haptic_) catchAll("swipe haptic", haptic_);
  armed_ = nowArmed;
  setOffset(next);
}

void SwipeToReply::onDragEnd() {
  if (armed_ && reply_) catchAll("swipe reply", reply_);
  armed_ = false;
  // Set before the start, since each tick of the animation scales it.
  releaseOffset_ = offset_;
  back_->stop();
  back_->start();
}

void SwipeToReply::setOffset(double offset) {
  offset_ = offset;
  child_->move(static_cast<int>(std::lround(-offset_)), 0);
  update();
}

void SwipeToReply::resizeEvent(QResizeEvent*) {
  child_->resize(size());
  child_->move(static_cast<int>(std::lround(-offset_)), 0);
}

bool SwipeToReply::eventFilter(QObject* watched, QEvent* event) {
  if (watched != child_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        pressed_ = true;
        dragging_ = false;
        // Global positions, because the child moves under the pointer during the drag and its
        // local coordinates would shift with it.
        pressAt_ = lastAt_ = mouse->globalPosition();
      }
      break;
    }
    case QEvent::MouseMove: {
      if (!pressed_) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPointF at = mouse->globalPosition();
      if (!dragging_) {
        const QPointF moved = at - pressAt_;
        // A move of (-7, 3) starts a drag; (-7, 8) goes on to the child, and the gesture may still
        // become a drag later. lastAt_ is still the press point then, so the first update includes
        // the distance covered so far.
        if (std::abs(moved.x()) < kSlop || std::abs(moved.x()) <= std::abs(moved.y())) break;
        dragging_ = true;
      }
      onDragUpdate(at.x() - lastAt_.x());
      lastAt_ = at;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const bool wasDragging = dragging_;
      pressed_ = dragging_ = false;
      if (wasDragging) {
        onDragEnd();
        return true;  // the end of a drag is no click
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void SwipeToReply::paintEvent(QPaintEvent*) {
  if (offset_ <= 0) return;
  const Theme& theme = themeOf(this);
  // At an offset of 32 the badge has half its opacity and three quarters of its size; from kArmAt
  // on it is complete.
  const double progress = std::min(offset_ / kArmAt, 1.0);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(progress);
  const QPointF centre(width() - 12 - 16, height() / 2.0);
  p.translate(centre);
  p.scale(0.5 + 0.5 * progress, 0.5 + 0.5 * progress);
  p.setPen(Qt::NoPen);
  p.setBrush(armed_ ? theme.scheme.primary : QColor(0, 0, 0, 66));
  p.drawEllipse(QPointF(0, 0), 16, 16);
  paintIcon(p, Icon::Reply, QRectF(-10, -10, 20, 20), Qt::white);
}

}  // namespace norvel
