#pragma once

#include "app/core/async/subscription.h"
#include "app/core/async/unhandled.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace norvel::detail {

// The listeners of one source, shared by the streams and observable values of this folder.
// Delivery walks a snapshot: a listener added during a delivery first hears the next event;
// one removed during a delivery is skipped if its turn has not come. A listener tied to a
// context object is dropped once that object is destroyed. A throwing listener is reported
// and the others still hear the event.
template <typename Event>
class ListenerList {
 public:
  using OnEvent = std::function<void(const Event&)>;
  using OnDone = std::function<void()>;

  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  Subscription add(QObject* context, OnEvent onEvent, OnDone onDone) {
    auto entry = std::make_shared<Entry>();
    entry->context = context;
    entry->hasContext = context != nullptr;
    entry->onEvent = std::move(onEvent);
    entry->onDone = std::move(onDone);
    entries_.push_back(entry);
    std::weak_ptr<Entry> weak = entry;
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, weak, alive] {
      if (alive.expired()) return;
      if (auto e = weak.lock()) remove(e.get());
    });
  }

  void notify(const Event& event, std::string_view where) {
    const auto snapshot = entries_;
    const std::weak_ptr<bool> alive = alive_;
    for (const auto& entry : snapshot) {
      if (!entry->active) continue;
      if (entry->hasContext && entry->context.isNull()) {
        remove(entry.get());
        continue;
      }
      catchAll(where, [&] { entry->onEvent(event); });
      if (alive.expired()) return;  // a listener destroyed the source
    }
  }

  // Ends every listener: each hears onDone once, and the list is emptied.
  void finish(std::string_view where) {
    const auto snapshot = std::exchange(entries_, {});
    for (const auto& entry : snapshot) entry->active = false;
    for (const auto& entry : snapshot) {
      if (entry->hasContext && entry->context.isNull()) continue;
      if (entry->onDone) catchAll(where, entry->onDone);
    }
  }

  bool empty() const {
    for (const auto& entry : entries_) {
      if (entry->active && !(entry->hasContext && entry->context.isNull())) return false;
    }
    return true;
  }

 private:
  struct Entry {
    QPointer<QObject> context;
    bool hasContext = false;
    bool active = true;
    OnEvent onEvent;
    OnDone onDone;
  };

  void remove(Entry* entry) {
    entry->active = false;
    std::erase_if(entries_, [entry](const auto& e) { return e.get() == entry; });
  }

  std::vector<std::shared_ptr<Entry>> entries_;
  // Subscriptions may outlive the list; they test this before touching it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel::detail
