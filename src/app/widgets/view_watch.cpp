#include "app/widgets/view_watch.h"

#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/unhandled.h"

namespace norvel {

ViewWatch::ViewWatch(QWidget* view, ProviderContainer& container, Update update)
    : QObject(view), container_(container), update_(std::move(update)) {
  updateNow();
}

ViewWatch::~ViewWatch() { *alive_ = false; }

void ViewWatch::updateNow() {
  if (updating_) return;
  updating_ = true;
  scheduled_ = false;
  for (auto& [provider, watched] : watched_) watched.used = false;
  catchAll("view update", [this] { update_(*this); });
  for (auto it = watched_.begin(); it != watched_.end();) {
    it = it->second.used ? std::next(it) : watched_.erase(it);
  }
  updating_ = false;
}

void ViewWatch::scheduleUpdate() {
  if (scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  atEndOfTurn([this, alive] {
    if (auto locked = alive.lock(); locked && *locked && scheduled_) updateNow();
  });
}

}  // namespace norvel
