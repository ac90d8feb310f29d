#pragma once

// The asynchronous base of the program: how work waits for an answer.
//
// Every asynchronous operation is a C++20 coroutine returning QCoro::Task<T> (QCoro 0.8).
// Tasks start at once, run on the calling thread until their first co_await, and resume on
// the same thread. Rules that every layer follows:
//  - A result arrives through a Completer (completion.h): complete() or fail() stores it once
//    and the waiting coroutines resume in a later turn (a queued call), never inside
//    complete(), so the code that completes finishes its own turn undisturbed.
//  - Failures are exceptions inside coroutines (TdException, StateError, TimeoutError, ...),
//    caught where a behaviour says. A task that nobody awaits is started with spawn(), which
//    reports its failure (reportUnhandled) instead of losing it. Nothing escapes into Qt.
//  - A continuation belongs to the object that asked: guarded(context, task) ends the
//    awaiting coroutine quietly (ContextGone) when `context` was destroyed meanwhile, and
//    whenDone(task, context, ...) calls back only while `context` lives.
//  - Time comes from a Clock (clock.h), so tests move it by hand: sleepFor, withTimeout.

#include "app/core/async/clock.h"
#include "app/core/async/completion.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/unhandled.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace norvel {

// Ends a coroutine whose context object is gone. Not a std::exception on purpose, so that
// `catch (const std::exception&)` handlers let it pass; spawn() and reportUnhandled() stay
// silent about it.
struct ContextGone {};

class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {

// A context of nullptr means "no context": the continuation always runs.
struct ContextWatch {
  QPointer<QObject> context;
  bool hasContext = false;
  bool alive() const { return !hasContext || !context.isNull(); }
};

QCoro::Task<void> runDetached(QCoro::Task<void> task, std::string what);

template <typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> task) {
  co_await task;
}

}  // namespace detail

// Runs `task` to its end with nobody waiting for it; a failure becomes one reported line
// naming `what` (ContextGone ends it silently).
template <typename T>
void spawn(QCoro::Task<T>&& task, std::string what) {
  if constexpr (std::is_void_v<T>) {
    detail::runDetached(std::move(task), std::move(what));
  } else {
    detail::runDetached(detail::discardValue(std::move(task)), std::move(what));
  }
}

// Like spawn(), but a failure is dropped without a line: for requests sent "without waiting,
// ignoring the failure".
void spawnIgnoringFailure(QCoro::Task<void>&& task);

// Awaits `task`; when `context` has been destroyed by the time it finishes, the awaiting
// coroutine ends with ContextGone instead of going on (its result or its failure is dropped:
// a caller that handles the failure would otherwise go on with its destroyed context).
template <typename T>
QCoro::Task<T> guarded(QObject* context, QCoro::Task<T> task) {
  const detail::ContextWatch watch{context, context != nullptr};
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await task;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!watch.alive()) throw ContextGone{};
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> value;
    try {
      T got = co_await task;
      value.emplace(std::move(got));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!watch.alive()) throw ContextGone{};
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
  }
}

namespace detail {

template <typename T, typename OnValue, typename OnError>
QCoro::Task<void> runWhenDone(QCoro::Task<T> task, ContextWatch watch, OnValue onValue, OnError onError) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      if (watch.alive()) onValue();
    } else {
      T value = co_await task;
      if (watch.alive()) onValue(std::move(value));
    }
  } catch (const ContextGone&) {
  } catch (...) {
    if (!watch.alive()) co_return;
    if constexpr (std::is_same_v<OnError, std::nullptr_t>) {
      reportUnhandled(std::current_exception(), "task callback");
    } else {
      onError(std::current_exception());
    }
  }
}

}  // namespace detail

// Calls onValue(result) when `task` finishes while `context` lives; a failure goes to
// onError(std::exception_ptr) (or is reported when there is none). Nothing is called once
// `context` is destroyed. Failures of the callbacks themselves are reported.
template <typename T, typename OnValue, typename OnError = std::nullptr_t>
void whenDone(QCoro::Task<T>&& task, QObject* context, OnValue onValue, OnError onError = nullptr) {
  spawn(detail::runWhenDone(std::move(task), detail::ContextWatch{context, context != nullptr}, std::move(onValue),
                            std::move(onError)),
        "task callback");
}

// Resumes after `delay` on `clock`.
QCoro::Task<void> sleepFor(Clock& clock, Clock::Duration delay);

namespace detail {

template <typename T>
struct TimeoutRace {
  Completer<T> completer;
  Clock::TimerHandle timer;
};

template <typename T>
QCoro::Task<void> feedRace(QCoro::Task<T> task, std::shared_ptr<TimeoutRace<T>> race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      race->completer.complete();
    } else {
      race->completer.complete(co_await task);
    }
  } catch (...) {
    race->completer.fail(std::current_exception());
  }
  if (race->timer) race->timer->cancel();
}

QObject* timerAnchor();

}  // namespace detail

// Awaits `task` for at most `limit` on `clock`; past it the result is TimeoutError
// ("timed out after N ms") and whatever the task yields later is dropped.
template <typename T>
QCoro::Task<T> withTimeout(Clock& clock, Clock::Duration limit, QCoro::Task<T> task) {
  auto race = std::make_shared<detail::TimeoutRace<T>>();
  Future<T> future = race->completer.future();
  std::weak_ptr<detail::TimeoutRace<T>> weak = race;
  race->timer = clock.singleShot(limit, detail::timerAnchor(), [weak, limit] {
    if (auto r = weak.lock()) {
      r->completer.fail(
          std::make_exception_ptr(TimeoutError("timed out after " + std::to_string(limit.count()) + " ms")));
    }
  });
  spawnIgnoringFailure(detail::feedRace(std::move(task), race));
  if constexpr (std::is_void_v<T>) {
    co_await future;
  } else {
    co_return co_await future;
  }
}

}  // namespace norvel
