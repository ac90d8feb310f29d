#pragma once

#include "app/core/async/listener_list.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace norvel {

namespace detail {

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace detail

// Value equality as observable values use it: shared objects compare what they point to (by
// their equals() when they have one, so TDLib objects compare as values), lists and optional
// values compare element by element, anything else with ==.
template <typename T>
bool valueEquals(const T& a, const T& b) {
  if constexpr (detail::IsSharedPtr<T>::value) {
    if (a == b) return true;
    if (!a || !b) return false;
    if constexpr (requires { a->equals(*b); }) {
      return a->equals(*b);
    } else {
      return valueEquals(*a, *b);
    }
  } else if constexpr (detail::IsVector<T>::value) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!valueEquals(a[i], b[i])) return false;
    }
    return true;
  } else if constexpr (detail::IsOptional<T>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || valueEquals(*a, *b);
  } else {
    return a == b;
  }
}

// One value and its listeners. set() stores a value that is not equal (valueEquals) to the
// current one and then tells every listener, synchronously, in the order they subscribed;
// setting an equal value does nothing. Listeners are isolated from each other's failures and
// may be tied to a context object. Lives on one thread.
template <typename T>
class Observable {
 public:
  using OnChange = std::function<void(const T&)>;

  explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& value() const { return value_; }

  // Returns whether the value changed.
  bool set(T next) {
    if (valueEquals(value_, next)) return false;
    value_ = std::move(next);
    listeners_.notify(value_, "value listener");
    return true;
  }

  // Listening changes nothing of the value: a const one can be listened to.
  Subscription listen(OnChange onChange) const { return listen(nullptr, std::move(onChange)); }
  Subscription listen(QObject* context, OnChange onChange) const {
    return listeners_.add(context, std::move(onChange), {});
  }

 private:
  T value_;
  mutable detail::ListenerList<T> listeners_;
};

// A change counter: starts at 0 and only ever goes up by one; every bump tells the
// listeners (in subscription order, isolated from each other's failures).
class Counter {
 public:
  using OnChange = std::function<void(const std::int64_t&)>;

  Counter() = default;
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  std::int64_t value() const { return value_; }
  void bump() {
    ++value_;
    listeners_.notify(value_, "counter listener");
  }

  // Listening changes nothing of the value: a const one can be listened to.
  Subscription listen(OnChange onChange) const { return listen(nullptr, std::move(onChange)); }
  Subscription listen(QObject* context, OnChange onChange) const {
    return listeners_.add(context, std::move(onChange), {});
  }

 private:
  std::int64_t value_ = 0;
  mutable detail::ListenerList<std::int64_t> listeners_;
};

// Coalesces requests for one notification into at most one per turn: mark() queues one
// end-of-turn task, and marks made before it runs join it. The flag is lowered before `fire`
// runs, so a mark made by `fire` (or by the listeners it calls) queues a new task for a
// later drain instead of looping within this one. Lives on one thread; destroying it drops a
// notification still queued.
class TurnCoalescer {
 public:
  explicit TurnCoalescer(std::function<void()> fire) : fire_(std::move(fire)) {}
  TurnCoalescer(const TurnCoalescer&) = delete;
  TurnCoalescer& operator=(const TurnCoalescer&) = delete;

  void mark();
  bool pending() const { return pending_; }

 private:
  std::function<void()> fire_;
  bool pending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
