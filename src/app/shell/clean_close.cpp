#include "app/shell/clean_close.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/secure_store.h"
#include "app/state/slot_locks.h"

namespace norvel {

namespace {

// The accounts closed, then the store's last operations (a closing account may still write).
QCoro::Task<void> everythingSettled(std::shared_ptr<SlotLocks> locks, SecureStore* store) {
  auto released = locks->allReleased();
  co_await released;
  if (store == nullptr) co_return;
  auto storing = store->settled();
  co_await storing;
}

}  // namespace

QCoro::Task<void> closeAccountsThen(QPointer<QWidget> root, std::shared_ptr<SlotLocks> locks, SecureStore* store,
                                    Clock* clock, std::chrono::milliseconds limit, std::function<void()> done) {
  // Deleted in a later turn: the close request that started this is still being handled by
  // the window the root sits in.
  if (root) root->deleteLater();
  try {
    auto settled = withTimeout(*clock, limit, everythingSettled(std::move(locks), store));
    co_await settled;
  } catch (...) {
    debugLog("accounts not closed at exit: " + failureText(std::current_exception()));
  }
  if (done) done();
}

}  // namespace norvel
