#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

namespace norvel::testing {

// A left-button mouse event `offset` from the centre of `widget`, as a finger on it gives one:
// a press and the moves after it hold the button down, a release lets it go. QTest's own moves
// carry no buttons, which a press-and-drag needs.
inline void mouseAtCentre(QWidget* widget, QEvent::Type type, QPoint offset = {}) {
  const QPoint at = widget->rect().center() + offset;
  const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), changed, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Turns the event loop until `done` holds, for work that runs in real time (a media pipeline);
// false when it never does within `limitMs`. `between` runs after each turn.
template <typename Condition, typename Between>
bool spinUntil(Condition done, Between between, int limitMs = 20000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    between();
  }
  return true;
}
template <typename Condition>
bool spinUntil(Condition done) {
  return spinUntil(done, [] {});
}

}  // namespace norvel::testing
