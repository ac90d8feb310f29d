#pragma once

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>

namespace norvel {

// Work that runs after the current turn of a thread's event loop and before the next one:
// coalesced change notifications, deferred closes. A turn is one event the loop delivers (one
// TDLib object handed over by the receive loop, one input event, one timer).
//
// One queue per thread, reached with current() on that thread and used only there. Tasks run
// in the order they were queued. A drain runs the tasks that were queued when it began; tasks
// those tasks queue wait for the next drain, so a task that re-queues itself cannot keep the
// thread in one turn forever. A drain happens
//  - in a high-priority event that the first post of a turn schedules, and
//  - wherever the event source itself marks a turn boundary by calling drain() (the TDLib
//    receive loop does so between the objects it hands over in one batch).
// A task that throws is reported (reportUnhandled) and the next task runs.
class EndOfTurnQueue final : public QObject {
 public:
  static EndOfTurnQueue& current();

  void post(std::function<void()> task);
  void drain();
  bool empty() const { return tasks_.empty(); }
  std::size_t size() const { return tasks_.size(); }

 protected:
  bool event(QEvent* event) override;

 private:
  EndOfTurnQueue() = default;
  void schedule();

  std::deque<std::function<void()>> tasks_;
  bool drainPosted_ = false;
};

// Shorthand for EndOfTurnQueue::current().post(task).
void atEndOfTurn(std::function<void()> task);

// Runs `task` in a later turn of the calling thread's event loop (a queued call, after the
// events already waiting). A throwing task is reported.
void postLater(std::function<void()> task);

}  // namespace norvel
