#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace norvel::test {

// Runs the event loop until `task` finishes and returns its result, or rethrows its failure.
// QCoro::waitFor never returns when the awaited task throws, so tests use this instead. A task
// still running after `timeoutMs` fails the test with std::runtime_error rather than hanging.
template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 30000) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr failure;
  std::conditional_t<std::is_void_v<T>, std::optional<bool>, std::optional<T>> result;

  auto runner = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        result = true;
      } else {
        result.emplace(co_await std::move(task));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) {
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
    loop.exec();
  }
  if (failure) std::rethrow_exception(failure);
  if (!done) throw std::runtime_error("task did not finish in time");
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace norvel::test
