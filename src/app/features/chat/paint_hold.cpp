#include "app/features/chat/paint_hold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace norvel {

PaintHold::PaintHold(QWidget* navigator) : QObject(navigator), navigator_(navigator) {
  setObjectName(QStringLiteral("norvel.paintHold"));
  navigator->setUpdatesEnabled(false);
  qApp->installEventFilter(this);
}

bool PaintHold::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      break;
    default:
      return false;
  }
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (widget != nullptr && navigator_ != nullptr && widget->window() == navigator_->window()) finish();
  return false;
}

// A navigator that goes takes its hold with it, and is not asked to paint again.
PaintHold::~PaintHold() = default;

PaintHold* PaintHold::of(const QWidget* navigator) {
  if (navigator == nullptr) return nullptr;
  for (QObject* child : navigator->children()) {
    auto* hold = dynamic_cast<PaintHold*>(child);
    if (hold != nullptr && !hold->finished_) return hold;
  }
  return nullptr;
}

bool PaintHold::begin(QWidget* navigator, QObject* owner, Clock& clock, std::chrono::milliseconds bound) {
  if (navigator == nullptr || owner == nullptr) return false;
  PaintHold* hold = of(navigator);
  if (hold == nullptr) {
    if (!navigator->updatesEnabled()) return false;
    hold = new PaintHold(navigator);
  }
  hold->owner_ = owner;
  disconnect(hold->ownerGone_);
  // Queued: an owner that goes with the navigator (a child of it) asks nothing of a navigator
  // being destroyed; the call is dropped with the hold. A later owner that took over keeps it.
  hold->ownerGone_ = connect(
      owner, &QObject::destroyed, hold,
      [hold] {
        if (hold->owner_ == nullptr) hold->finish();
      },
      Qt::QueuedConnection);
  hold->timer_ = clock.singleShot(bound, hold, [hold] { hold->finish(); });
  return true;
}

void PaintHold::end(QWidget* navigator, const QObject* owner) {
  if (PaintHold* hold = of(navigator); hold != nullptr && hold->owner_.data() == owner) hold->finish();
}

bool PaintHold::keeps(const QWidget* navigator, const QObject* owner) {
  const PaintHold* hold = of(navigator);
  return hold != nullptr && hold->owner_.data() == owner;
}

void PaintHold::finish() {
  if (finished_) return;
  finished_ = true;
  qApp->removeEventFilter(this);
  disconnect(ownerGone_);
  owner_ = nullptr;
  // Painting again repaints the whole navigator: the one frame the hold was for.
  if (navigator_ != nullptr) navigator_->setUpdatesEnabled(true);
  // Not deleted here: this may run inside its own timer.
  deleteLater();
}

}  // namespace norvel
