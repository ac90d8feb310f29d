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
// replaced. When the lock is on, the failure counters are loaded right after the first build.
// Store failures of the operations reach their callers. UI thread only.
class AppLockNotifier : public Notifier<AppLockState> {
 public:
  ~AppLockNotifier() override;

  QCoro::Task<bool> verify(QString pin);
  QCoro::Task<bool> unlock(QString pin);
  QCoro::Task<void> enable(QString pin);
  QCoro::Task<void> disable();
  void lockNow();
  void setAutoLock(int minutes);
  void onBackground();
  void onForeground();
  // The user's absence: away since that moment (on Clock::sinceBoot), or back (AppLock::setAway).
  void setAway(std::optional<Clock::Duration> since);
  bool coolingDown() const;

  // The lock itself (tests).
  AppLock& lock() { return *lock_; }

 protected:
  AppLockState build(Ref& ref) override;

 private:
  std::shared_ptr<AppLock> lock_;
};
extern const NotifierProvider<AppLockNotifier> appLockProvider;

}  // namespace norvel
