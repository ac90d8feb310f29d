#pragma once

#include "app/core/app_lock.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace norvel {

class SecureStore;

// The platform's secure store, opened by main; tests give a MemorySecureStore.
extern const Provider<std::shared_ptr<SecureStore>> secureStoreProvider;

// The notifier of appLockProvider: the app lock of the process (AppLock) over the preference
// store and the secure store. Rebuilt, with a fresh lock, when the preference store is
// replaced. Right after each build the PIN record and the failure counters are read, so a
// record the settings file does not know of locks the window. Store failures of the
// operations reach their callers. UI thread only.
class AppLockNotifier : public Notifier<AppLockState> {
 public:
  ~AppLockNotifier() override;

  QCoro::Task<bool> verify(QString pin);
  QCoro::Task<bool> unlock(QString pin);
  QCoro::Task<void> enable(QString pin);
  QCoro::Task<void> disable();
  // The way out of a user who forgot the PIN: removes every account slot with its data on
  // this device (accountSlotsProvider's removeSlot: the database keys and data folders), the
  // others before the active one, then forgets the PIN (AppLock::forget), which leaves the
  // lock off and open. A slot whose removal fails stops it there, the lock still on.
  QCoro::Task<void> signOutAndForget();
  void lockNow();
  void setAutoLock(int minutes);
  void onBackground();
  void onForeground();
  // The user's absence: away since that moment (on Clock::sinceBoot), or back (AppLock::setAway).
  void setAway(std::optional<Clock::Duration> since);
  bool coolingDown() const;
  // What is left of the lockout, on the monotonic clock (zero when none).
  Clock::Duration lockoutLeft() const;

  // The lock itself (tests).
  AppLock& lock() { return *lock_; }

 protected:
  AppLockState build(Ref& ref) override;

 private:
  std::shared_ptr<AppLock> lock_;
};
extern const NotifierProvider<AppLockNotifier> appLockProvider;

}  // namespace norvel
