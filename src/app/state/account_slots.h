#pragma once

#include "app/state/holder_container.h"
#include "app/state/preferences.h"
#include "app/state/shell_inputs.h"
#include "app/state/slot_files.h"
#include "app/state/slot_locks.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace norvel {

// The account slots (at most kMaxSlots accounts): the slot ids in the order they were added,
// the active one and their display labels. The account holder starts the active slot's
// account and restarts it when the active slot changes.
//
// This base keeps the slots in memory only; StoredAccountSlotsNotifier, which main installs
// through an override of accountSlotsProvider, keeps them in the preference store and deletes
// a removed slot's data. Every operation replaces the state synchronously, before anything it
// awaits. UI thread only.
class AccountSlotsNotifier : public Notifier<AccountSlots> {
 public:
  static constexpr int kMaxSlots = 5;

  // Adds a new slot and makes it active; false, changing nothing, when kMaxSlots exist.
  bool addAccount();
  // Makes an existing slot active; the active slot or an unknown id change nothing.
  virtual void switchTo(int slot);
  // Makes the slot after the active one active, cyclically; false with fewer than two slots.
  bool switchToNext();
  // Stores a slot's display label; the label it already has changes nothing.
  void setLabel(int slot, const QString& label);
  // Removes a slot (a last slot is replaced by a new one) and deletes its data.
  virtual QCoro::Task<void> removeSlot(int slot);
  // Replaces the active slot by a new slot that signs in on the test servers with `phone`.
  QCoro::Task<void> restartOnTestDc(QString phone);

  // The id a new slot gets: the largest id (at least 0) plus one.
  int nextSlotId() const;

 protected:
  AccountSlots build(Ref& ref) override;

  // What the stored notifier adds. After every change of the slots or the active slot:
  virtual void persist(const AccountSlots&) {}
  virtual void storeLabel(int, const QString&) {}
  virtual void eraseLabel(int) {}
  // Deletes a removed slot's data.
  virtual QCoro::Task<void> deleteSlotData(int) { co_return; }
  // Makes a new slot's data directory with the test-server marker holding `phone`.
  virtual QCoro::Task<void> prepareTestDc(int, const QString&) { co_return; }

 private:
  void replace(AccountSlots next, bool slotsOrActiveChanged);
  void addActiveSlot(int slot);
};

// The slots' locks of this container (see SlotLocks).
extern const Provider<std::shared_ptr<SlotLocks>> slotLocksProvider;

// The slots kept under "tg.slots" (decimal texts), "tg.active" and "tg.label.<id>". A removed
// slot's database key and data directory are deleted once its account has finished closing.
class StoredAccountSlotsNotifier final : public AccountSlotsNotifier {
 protected:
  // Fails (StateError) on a stored slot entry that is not a decimal integer or an empty list.
  AccountSlots build(Ref& ref) override;
  void persist(const AccountSlots& slots) override;
  void storeLabel(int slot, const QString& label) override;
  void eraseLabel(int slot) override;
  QCoro::Task<void> deleteSlotData(int slot) override;
  QCoro::Task<void> prepareTestDc(int slot, const QString& phone) override;

 private:
  std::shared_ptr<Preferences> store_;
  std::shared_ptr<SlotFiles> files_;
  std::shared_ptr<SlotLocks> locks_;
};

}  // namespace norvel
