#pragma once

#include "app/core/api/velq_api.h"
#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "fake_velq_server.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvel::test {

// Runs the event loop until `condition` holds (or a few seconds pass).
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline void pumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Writes `bytes` to a file `name` in `dir`; returns its path.
inline QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(QString::fromUtf8(name));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    ADD_FAILURE() << "cannot write the test file " << name;
  return path;
}

// A task started now whose end the test can look at while the event loop runs.
template <typename T>
class Running {
 public:
  explicit Running(QCoro::Task<T> task) : state_(std::make_shared<State>()) {
    runner_.emplace(run(std::move(task), state_));
  }
  bool done() const { return state_->done; }
  std::exception_ptr failure() const { return state_->failure; }
  bool waitDone(int timeoutMs = 5000) const {
    return pumpUntil([this] { return done(); }, timeoutMs);
  }

 private:
  struct State {
    bool done = false;
    std::exception_ptr failure;
  };
  static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state) {
    try {
      co_await std::move(task);
    } catch (...) {
      state->failure = std::current_exception();
    }
    state->done = true;
  }
  std::shared_ptr<State> state_;
  std::optional<QCoro::Task<void>> runner_;
};

// The ApiException that `failure` holds; a test failure when it holds anything else or nothing.
inline ApiException apiFailureIn(std::exception_ptr failure) {
  if (!failure) {
    ADD_FAILURE() << "expected an ApiException, the task succeeded";
    return ApiException(QStringLiteral("NONE"), std::nullopt);
  }
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& apiFailure) {
    return apiFailure;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "expected an ApiException, got: " << other.what();
  } catch (...) {
    ADD_FAILURE() << "expected an ApiException, got something that is not an exception class";
  }
  return ApiException(QStringLiteral("OTHER"), std::nullopt);
}

// The ApiException a task ends with; a test failure when it ends otherwise.
template <typename T>
ApiException apiFailureOf(QCoro::Task<T> task) {
  try {
    awaitTask(std::move(task), 10000);
  } catch (...) {
    return apiFailureIn(std::current_exception());
  }
  return apiFailureIn(nullptr);
}

class ApiTest : public ::testing::Test {
 protected:
  template <typename T>
  T run(QCoro::Task<T> task) {
    return awaitTask(std::move(task), 10000);
  }

  FakeVelqServer server_;
  MemorySecureStore store_;
  ManualClock clock_;
  std::unique_ptr<VelqApi> api_ = std::make_unique<VelqApi>(store_, clock_, server_.baseUrl());
};

}  // namespace norvel::test
