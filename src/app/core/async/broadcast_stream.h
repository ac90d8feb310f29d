#pragma once

#include "app/core/async/listener_list.h"

namespace norvel {

// A synchronous event source with any number of listeners: add() hands the event to every
// current listener before it returns; an event with no listener is lost. Listeners are
// isolated: one that throws is reported and the others still hear the event. close() ends
// every listener (its onDone runs once); after close() events are ignored and a new listener
// hears onDone at once.
//
// Owned by whoever adds the events; lives on one thread and is used only there.
template <typename Event>
class BroadcastStream {
 public:
  using OnEvent = typename detail::ListenerList<Event>::OnEvent;
  using OnDone = typename detail::ListenerList<Event>::OnDone;

  Subscription listen(OnEvent onEvent, OnDone onDone = {}) {
    return listen(nullptr, std::move(onEvent), std::move(onDone));
  }
  // The listener is dropped once `context` is destroyed.
  Subscription listen(QObject* context, OnEvent onEvent, OnDone onDone = {}) {
    if (closed_) {
      if (onDone) catchAll("stream listener", onDone);
      return Subscription();
    }
    return listeners_.add(context, std::move(onEvent), std::move(onDone));
  }

  void add(const Event& event) {
    if (!closed_) listeners_.notify(event, "stream listener");
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    listeners_.finish("stream listener");
  }

  bool isClosed() const { return closed_; }
  bool hasListeners() const { return !listeners_.empty(); }

 private:
  detail::ListenerList<Event> listeners_;
  bool closed_ = false;
};

}  // namespace norvel
