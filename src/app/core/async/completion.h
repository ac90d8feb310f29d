#pragma once

// One asynchronous result, answered exactly once: the program's one hand-written awaitable.
//
//  - Completer<T> is the side that answers: complete(value) or fail(error), the first one wins
//    and later ones are ignored (they return false). A Completer destroyed without an answer
//    fails the result with StateError("lost promise"), so nobody waits forever.
//  - Future<T> is the side that waits: copyable, co_awaited by any number of coroutines, each
//    getting the value (a copy) or the failure. A waiter that arrives after the answer goes on
//    at once; one that waited is resumed in a later turn of the event loop (a queued call),
//    never inside complete(), so the code that answers (a click handler, the TDLib receive
//    loop) finishes its turn before the waiting code runs and may delete what it likes.
//  - Completion<T> is both sides in one copyable handle, for results that whoever holds a copy
//    may answer (a route's result, a snack bar that closed). The last copy going without an
//    answer is a lost promise, as for a Completer.
//
// Single-threaded: made, answered and awaited on one thread.

#include "app/core/async/end_of_turn_queue.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace norvel {

// Thrown into the waiters of a result whose answering side went away unanswered.
[[noreturn]] void throwLostPromise();

namespace detail {

// The outcome's middle alternative is the value, or an empty one for a void result.
template <typename T>
struct CompletionState {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  std::variant<std::monostate, Value, std::exception_ptr> outcome;
  std::vector<std::coroutine_handle<>> waiters;

  bool done() const { return outcome.index() != 0; }

  static void resumeWaiters(const std::shared_ptr<CompletionState>& self) {
    for (auto waiter : std::exchange(self->waiters, {})) {
      // The waiter's task catches its own exceptions, so resuming never throws here.
      postLater([self, waiter] { waiter.resume(); });
    }
  }
};

}  // namespace detail

template <typename T>
class Future {
 public:
  explicit Future(std::shared_ptr<detail::CompletionState<T>> state) : state_(std::move(state)) {}

  bool isDone() const { return state_->done(); }

  bool await_ready() const noexcept { return state_->done(); }
  void await_suspend(std::coroutine_handle<> waiter) { state_->waiters.push_back(waiter); }
  T await_resume() const {
    if (state_->outcome.index() == 2) std::rethrow_exception(std::get<2>(state_->outcome));
    if constexpr (!std::is_void_v<T>) return std::get<1>(state_->outcome);
  }

 private:
  std::shared_ptr<detail::CompletionState<T>> state_;
};

template <typename T>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::CompletionState<T>>()) {}
  Completer(Completer&&) noexcept = default;
  Completer& operator=(Completer&& other) noexcept {
    if (this != &other) {
      abandon();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Completer() { abandon(); }

  Future<T> future() const { return Future<T>(state_); }

  template <typename... Value>
  bool complete(Value&&... value) {
    if (!state_ || state_->done()) return false;
    if constexpr (std::is_void_v<T>) {
      state_->outcome.template emplace<1>();
    } else {
      state_->outcome.template emplace<1>(std::forward<Value>(value)...);
    }
    detail::CompletionState<T>::resumeWaiters(state_);
    return true;
  }

  bool fail(std::exception_ptr failure) {
    if (!state_ || state_->done()) return false;
    state_->outcome.template emplace<2>(std::move(failure));
    detail::CompletionState<T>::resumeWaiters(state_);
    return true;
  }

  bool isCompleted() const { return !state_ || state_->done(); }

 private:
  void abandon() noexcept {
    if (!state_ || state_->done()) return;
    try {
      throwLostPromise();
    } catch (...) {
      fail(std::current_exception());
    }
  }

  std::shared_ptr<detail::CompletionState<T>> state_;
};

template <typename T>
class Completion {
 public:
  Completion() : completer_(std::make_shared<Completer<T>>()), future_(completer_->future()) {}

  bool isDone() const { return future_.isDone(); }
  Future<T> future() const { return future_; }

  template <typename... Value>
  bool complete(Value&&... value) {
    return completer_->complete(std::forward<Value>(value)...);
  }
  bool fail(std::exception_ptr error) { return completer_->fail(std::move(error)); }

  Future<T> operator co_await() const { return future_; }

 private:
  std::shared_ptr<Completer<T>> completer_;
  Future<T> future_;
};

}  // namespace norvel
