/*
 * Reruns a view's update function after a holder it watched changes. The constructor runs the
 * first update; a change then only marks the watch as scheduled, and the rerun waits for the end
 * of the turn, so several changes cost one run. A run not cut short by NotReady lets go of the
 * holders it did not watch.
 */
#include "app/widgets/view_watch.h"

#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/state_error.h"
#include "app/core/async/unhandled.h"

#include <string_view>

namespace norvel {

namespace {

std::string watchName(const QWidget* view, const std::source_location& made) {
  std::string_view file = made.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::string name = "view update at ";
  name.append(file);
  name += ':';
  name += std::to_string(made.line());
  if (view != nullptr) {
    name += " (";
    name += view->metaObject()->className();
    name += ')';
  }
  return name;
}

}  // namespace

ViewWatch::ViewWatch(QWidget* view, ProviderContainer& container, Update update, std::source_location made)
    : QObject(view), container_(container), update_(std::move(update)), name_(watchName(view, made)) {
  updateNow();
}

ViewWatch::~ViewWatch() { *alive_ = false; }

void ViewWatch::updateNow() {
  if (updating_) return;
  updating_ = true;
  // Cleared before the update runs, so a change arriving during it queues another run.
  scheduled_ = false;
  for (auto& [provider, watched] : watched_) watched.used = false;
  bool waiting = false;
  try {
    update_(*this);
  } catch (const NotReady&) {
    // Not there yet: the holders this run did not reach are kept too, so that whichever
    // changes first brings the next run.
    waiting = true;
  } catch (...) {
    reportUnhandled(std::current_exception(), name_);
  }
  for (auto it = watched_.begin(); it != watched_.end();) {
    it = waiting || it->second.used ? std::next(it) : watched_.erase(it);
  }
  updating_ = false;
}

void ViewWatch::scheduleUpdate() {
  if (scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  atEndOfTurn([this, alive] {
    // A direct updateNow clears scheduled_, so a callback queued before it does nothing.
    if (auto locked = alive.lock(); locked && *locked && scheduled_) updateNow();
  });
}

}  // namespace norvel
