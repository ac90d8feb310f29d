#pragma once

#include "app/core/async/state_error.h"
#include "app/core/async/subscription.h"
#include "app/core/async/unhandled.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

namespace norvel {

// An event source with exactly one listener that misses nothing: events added before the
// listener subscribes are held and handed to it, in order, inside listen(); afterwards add()
// hands each event over before it returns. Once the listener cancels, events are dropped.
// close() ends the stream: the listener's onDone runs once (for a listener that subscribes
// later, after the held events). A second listen() throws StateError.
//
// An event added by the listener while it handles one is handed over right after the current
// one, keeping the order. A throwing listener is reported and the stream goes on.
// Owned by the producer; lives on one thread.
template <typename Event>
class SingleListenerStream {
 public:
  using OnEvent = std::function<void(const Event&)>;
  using OnDone = std::function<void()>;

  SingleListenerStream() = default;
  SingleListenerStream(const SingleListenerStream&) = delete;
  SingleListenerStream& operator=(const SingleListenerStream&) = delete;

  Subscription listen(OnEvent onEvent, OnDone onDone = {}) {
    return listen(nullptr, std::move(onEvent), std::move(onDone));
  }
  Subscription listen(QObject* context, OnEvent onEvent, OnDone onDone = {}) {
    if (state_ != State::Waiting) throw StateError("the stream already has a listener");
    state_ = State::Listening;
    context_ = context;
    hasContext_ = context != nullptr;
    onEvent_ = std::make_shared<OnEvent>(std::move(onEvent));
    onDone_ = std::move(onDone);
    std::weak_ptr<bool> alive = alive_;
    Subscription subscription([this, alive] {
      if (!alive.expired()) cancel();
    });
    deliver();
    if (closed_) finish();
    return subscription;
  }

  void add(Event event) {
    if (closed_ || state_ == State::Cancelled) return;
    held_.push_back(std::move(event));
    if (state_ == State::Listening) deliver();
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    if (state_ == State::Listening && !delivering_) finish();
  }

  bool isClosed() const { return closed_; }
  bool hasListener() const { return state_ == State::Listening; }
  std::size_t heldCount() const { return held_.size(); }

 private:
  enum class State { Waiting, Listening, Cancelled };

  void deliver() {
    if (delivering_) return;
    delivering_ = true;
    std::weak_ptr<bool> alive = alive_;
    while (state_ == State::Listening && !held_.empty()) {
      Event event = std::move(held_.front());
      held_.pop_front();
      if (hasContext_ && context_.isNull()) {
        cancel();
        break;
      }
      // Held by value: the listener may cancel, or destroy the stream, while it runs.
      const std::shared_ptr<OnEvent> listener = onEvent_;
      catchAll("update listener", [&] { (*listener)(event); });
      if (alive.expired()) return;  // the listener destroyed the stream
    }
    delivering_ = false;
    if (closed_ && state_ == State::Listening) finish();
  }

  void finish() {
    state_ = State::Cancelled;
    held_.clear();
    auto onDone = std::exchange(onDone_, {});
    onEvent_.reset();
    if (onDone && !(hasContext_ && context_.isNull())) catchAll("update listener", onDone);
  }

  void cancel() {
    state_ = State::Cancelled;
    held_.clear();
    onEvent_.reset();
    onDone_ = {};
  }

  State state_ = State::Waiting;
  bool closed_ = false;
  bool delivering_ = false;
  QPointer<QObject> context_;
  bool hasContext_ = false;
  std::shared_ptr<OnEvent> onEvent_;
  OnDone onDone_;
  std::deque<Event> held_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
