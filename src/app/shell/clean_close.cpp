#include "app/shell/clean_close.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/slot_locks.h"

namespace norvel {

QCoro::Task<void> closeAccountsThen(QPointer<QWidget> root, std::shared_ptr<SlotLocks> locks, Clock* clock,
                                    std::chrono::milliseconds limit, std::function<void()> done) {
  // Deleted in a later turn: the close request that started this is still being handled by
  // the window the root sits in.
  if (root) root->deleteLater();
  try {
    auto released = withTimeout(*clock, limit, locks->allReleased());
    co_await released;
  } catch (...) {
    debugLog("accounts not closed at exit: " + failureText(std::current_exception()));
  }
  if (done) done();
}

}  // namespace norvel
