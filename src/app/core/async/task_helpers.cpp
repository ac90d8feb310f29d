/*
 * Drives tasks that nobody awaits and turns a clock's timer into something a coroutine can await.
 * The detached wrappers take the task by value, so their own frame keeps it alive across the wait.
 */
#include "app/core/async/task_helpers.h"

#include "app/core/async/state_error.h"

namespace norvel {

void throwLostPromise() { throw StateError("lost promise: the result was dropped without an answer"); }

namespace detail {

// `what` is a copy for the same reason: it is read after a suspension, when the caller's string
// may be gone.
QCoro::Task<void> runDetached(QCoro::Task<void> task, std::string what) {
  try {
    co_await task;
  } catch (...) {
    reportUnhandled(std::current_exception(), what);
  }
}

namespace {

QCoro::Task<void> swallow(QCoro::Task<void> task) {
  try {
    co_await task;
  } catch (...) {
  }
}

}  // namespace

QObject* timerAnchor() { return &EndOfTurnQueue::current(); }

}  // namespace detail

void spawnIgnoringFailure(QCoro::Task<void>&& task) { detail::swallow(std::move(task)); }

QCoro::Task<void> sleepFor(Clock& clock, Clock::Duration delay) {
  auto completer = std::make_shared<Completer<void>>();
  Future<void> future = completer->future();
  Clock::TimerHandle timer = clock.singleShot(delay, detail::timerAnchor(), [completer] { completer->complete(); });
  co_await future;
}

}  // namespace norvel
