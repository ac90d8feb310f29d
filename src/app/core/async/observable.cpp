/*
 * Queues the coalesced notification with a weak liveness token, so a task outliving its coalescer
 * touches no member.
 */
#include "app/core/async/observable.h"

#include "app/core/async/end_of_turn_queue.h"

namespace norvel {

void TurnCoalescer::mark() {
  if (pending_) return;
  pending_ = true;
  std::weak_ptr<bool> alive = alive_;
  atEndOfTurn([this, alive] {
    if (alive.expired()) return;
    pending_ = false;
    fire_();
  });
}

}  // namespace norvel
