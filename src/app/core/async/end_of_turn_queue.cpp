#include "app/core/async/end_of_turn_queue.h"

#include "app/core/async/unhandled.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace norvel {

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

EndOfTurnQueue& EndOfTurnQueue::current() {
  // Lives as long as its thread; the object belongs to that thread, so its events are
  // delivered by that thread's loop.
  thread_local std::unique_ptr<EndOfTurnQueue> queue(new EndOfTurnQueue);
  return *queue;
}

void EndOfTurnQueue::post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  schedule();
}

void EndOfTurnQueue::schedule() {
  if (drainPosted_) return;
  drainPosted_ = true;
  // High priority puts the drain ahead of the ordinary events already waiting, so it runs
  // before the next turn rather than after it.
  QCoreApplication::postEvent(this, new QEvent(kDrainEvent), Qt::HighEventPriority);
}

void EndOfTurnQueue::drain() {
  std::size_t count = tasks_.size();
  while (count-- > 0 && !tasks_.empty()) {
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    catchAll("end-of-turn task", task);
  }
  if (!tasks_.empty()) schedule();
}

bool EndOfTurnQueue::event(QEvent* event) {
  if (event->type() != kDrainEvent) return QObject::event(event);
  drainPosted_ = false;
  drain();
  return true;
}

void atEndOfTurn(std::function<void()> task) { EndOfTurnQueue::current().post(std::move(task)); }

void postLater(std::function<void()> task) {
  QMetaObject::invokeMethod(
      &EndOfTurnQueue::current(), [task = std::move(task)] { catchAll("queued call", task); }, Qt::QueuedConnection);
}

}  // namespace norvel
