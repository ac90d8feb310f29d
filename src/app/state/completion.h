#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvel {

// A result that completes once and can be awaited any number of times (QCoro tasks and any
// other coroutine). Copies share one state. Waiters are resumed from the event loop, never
// from inside `complete`, so the code that completes (a button's click handler, say) has
// returned before the awaiting code runs and may safely delete what it likes.
//
// UI thread only.
template <typename T>
class Completion {
 public:
  Completion() : state_(std::make_shared<State>()) {}

  bool isDone() const { return state_->done; }

  // The first completion wins; later ones are ignored.
  void complete(T value) {
    if (state_->done) return;
    state_->value.emplace(std::move(value));
    finish();
  }
  void fail(std::exception_ptr error) {
    if (state_->done) return;
    state_->error = std::move(error);
    finish();
  }

  struct Awaiter {
    std::shared_ptr<typename Completion::State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    T await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
      return *state->value;
    }
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

 private:
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

  void finish() {
    state_->done = true;
    auto waiters = std::exchange(state_->waiters, {});
    for (auto waiter : waiters) {
      // The waiter's task catches its own exceptions, so resuming never throws here.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace norvel
