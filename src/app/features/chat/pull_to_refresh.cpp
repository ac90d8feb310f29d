/*
 * Watches a scroll area's events for a pull past its top and runs an asynchronous action, with
 * refreshing_ keeping a second run from starting meanwhile.
 */
#include "app/features/chat/pull_to_refresh.h"

#include "app/core/async/task_helpers.h"
#include "app/widgets/busy_spinner.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace norvel {

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, Action action)
    : QObject(area), area_(area), action_(std::move(action)) {
  spinner_ = new BusySpinner(area);
  spinner_->setObjectName(QStringLiteral("pull_spinner"));
  spinner_->hide();
  // Wheel and mouse events are watched on the viewport, the resize on the area itself;
  // eventFilter() tells them apart by the watched object.
  area->viewport()->installEventFilter(this);
  area->installEventFilter(this);
}

bool PullToRefresh::atTop() const {
  const QScrollBar* bar = area_->verticalScrollBar();
  // An area without a scroll bar counts as standing at its top.
  return bar == nullptr || bar->value() <= bar->minimum();
}

void PullToRefresh::trigger() {
  if (refreshing_) return;
  spawn(run(), "pull to refresh");
}

QCoro::Task<void> PullToRefresh::run() {
  // The list may be destroyed while the action runs and takes this object with it, so no member is
  // touched after the wait until self is checked.
  QPointer<PullToRefresh> self(this);
  refreshing_ = true;
  spinner_->setGeometry(0, 0, area_->width(), 48);
  spinner_->raise();
  spinner_->show();
  auto running = action_();
  co_await running;
  if (self == nullptr) co_return;
  refreshing_ = false;
  spinner_->hide();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_) {
    if (event->type() == QEvent::Resize && spinner_->isVisible()) spinner_->setGeometry(0, 0, area_->width(), 48);
    return false;
  }
  switch (event->type()) {
    case QEvent::Wheel: {
      const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (dy > 0 && atTop()) {
        // Turns add up across events: two notches of 120 reach 240. A turn the other way, or one
        // away from the top, starts the sum again.
        wheel_ += dy;
        if (wheel_ >= kWheelPull) {
          wheel_ = 0;
          trigger();
        }
      } else {
        wheel_ = 0;
      }
      break;
    }
    case QEvent::MouseButtonPress:
      if (atTop()) dragFrom_ = static_cast<QMouseEvent*>(event)->position().toPoint().y();
      break;
    case QEvent::MouseMove:
      // A press at y = 100 fires once the pointer reaches 180. Clearing the start first lets one
      // drag trigger just once.
      if (dragFrom_ && static_cast<QMouseEvent*>(event)->position().toPoint().y() - *dragFrom_ >= kDragPull) {
        dragFrom_.reset();
        trigger();
      }
      break;
    case QEvent::MouseButtonRelease:
      dragFrom_.reset();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace norvel
