#pragma once

#include "app/core/async/task_helpers.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTest>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace norvel::testing {

using test::LogCapture;

// The outcome of a task run to its end on the event loop: a value or a failure.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr failure;
  bool done = false;

  template <typename E>
  std::optional<E> failureAs() const {
    if (!failure) return std::nullopt;
    try {
      std::rethrow_exception(failure);
    } catch (const E& e) {
      return e;
    } catch (...) {
      return std::nullopt;
    }
  }
};

// Starts `task` and returns a handle that fills in when it ends; wait with settleUntil.
template <typename T>
std::shared_ptr<Outcome<T>> track(QCoro::Task<T>&& task) {
  auto outcome = std::make_shared<Outcome<T>>();
  whenDone(
      std::move(task), nullptr,
      [outcome](T value) {
        outcome->value = std::move(value);
        outcome->done = true;
      },
      [outcome](std::exception_ptr failure) {
        outcome->failure = failure;
        outcome->done = true;
      });
  return outcome;
}

template <typename Predicate>
bool settleUntil(Predicate predicate, int timeoutMs = 5000) {
  return QTest::qWaitFor(predicate, timeoutMs);
}

}  // namespace norvel::testing
