/*
 * Grants one lease per slot from a table that the lock object shares with its leases. acquire()
 * marks a slot held; destroying the lease drops the slot's entry and wakes those waiting in
 * acquire() and, once no slot is held, those in allReleased(). Waking grants nothing by itself, so
 * both loops test the table again.
 */
#include "app/state/slot_locks.h"

namespace norvel {

SlotLocks::SlotLocks() : table_(std::make_shared<Lease::Table>()) {}

SlotLocks::Lease::~Lease() {
  auto it = table_->slots.find(slot_);
  if (it == table_->slots.end()) return;
  it->second.held = false;
  // Every waiter looks again; the first to resume takes the slot, the others wait on.
  auto waiters = std::move(it->second.waiters);
  table_->slots.erase(it);
  for (Completer<void>& waiter : waiters) waiter.complete();
  if (table_->anyHeld()) return;
  auto idle = std::move(table_->idleWaiters);
  for (Completer<void>& waiter : idle) waiter.complete();
}

bool SlotLocks::Lease::Table::anyHeld() const {
  for (const auto& [slot, entry] : slots) {
    if (entry.held) return true;
  }
  return false;
}

QCoro::Task<std::shared_ptr<SlotLocks::Lease>> SlotLocks::acquire(int slot) {
  // The coroutine's own reference keeps the table alive across the waits, even if the SlotLocks
  // object goes first.
  auto table = table_;
  // Looked up anew each round, since the released lease erased the entry this waiter was queued
  // in.
  while (table->slots[slot].held) {
    Completer<void> released;
    auto waiting = released.future();
    table->slots[slot].waiters.push_back(std::move(released));
    co_await waiting;
  }
  table->slots[slot].held = true;
  co_return std::shared_ptr<Lease>(new Lease(table, slot));
}

QCoro::Task<void> SlotLocks::allReleased() {
  auto table = table_;
  while (table->anyHeld()) {
    Completer<void> idle;
    auto waiting = idle.future();
    table->idleWaiters.push_back(std::move(idle));
    co_await waiting;
  }
}

bool SlotLocks::isHeld(int slot) const {
  auto it = table_->slots.find(slot);
  return it != table_->slots.end() && it->second.held;
}

}  // namespace norvel
