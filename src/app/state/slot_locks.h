#pragma once

#include "app/core/async/task_helpers.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <vector>

namespace norvel {

// One lock per account slot, over the slot's data directory and database key: whoever opens
// the slot's database (the account holder, from before its client starts until the account
// has finished closing) or deletes the slot's data holds the slot's lease. So a client never
// starts on a directory whose previous client is still closing, the data of a slot is deleted
// only after its account has closed, and one database is never opened twice.
//
// Created once per state container (slotLocksProvider); UI thread only. Waiters are resumed
// in a later turn, in the order they came.
class SlotLocks {
 public:
  // Releases the slot when destroyed.
  class Lease {
   public:
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    int slot() const { return slot_; }

   private:
    friend class SlotLocks;
    struct Table;
    Lease(std::shared_ptr<Table> table, int slot) : table_(std::move(table)), slot_(slot) {}
    std::shared_ptr<Table> table_;
    int slot_;
  };

  SlotLocks();
  // Waits until nobody holds the slot, then holds it.
  QCoro::Task<std::shared_ptr<Lease>> acquire(int slot);
  bool isHeld(int slot) const;
  // Waits until no slot is held (at once when none is): every account has closed and no
  // slot's data is being deleted.
  QCoro::Task<void> allReleased();

 private:
  std::shared_ptr<Lease::Table> table_;
};

struct SlotLocks::Lease::Table {
  struct Entry {
    bool held = false;
    std::vector<Completer<void>> waiters;
  };
  std::map<int, Entry> slots;
  std::vector<Completer<void>> idleWaiters;
  bool anyHeld() const;
};

}  // namespace norvel
