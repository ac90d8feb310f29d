#include "app/state/app_lock_notifier.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/state/account_slots.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/settings_notifier.h"

#include <exception>

namespace norvel {

namespace {

class StoreLockPreferences final : public LockPreferences {
 public:
  explicit StoreLockPreferences(std::shared_ptr<Preferences> store) : store_(std::move(store)) {}
  std::optional<bool> getBool(const QString& key) const override { return store_->getBool(key); }
  std::optional<std::int64_t> getInt(const QString& key) const override { return store_->getInt(key); }
  void setBool(const QString& key, bool value) override { store_->setBool(key, value); }
  void setInt(const QString& key, std::int64_t value) override { store_->setInt(key, value); }
  bool flush() override { return store_->sync(); }

 private:
  std::shared_ptr<Preferences> store_;
};

QCoro::Task<void> loadInBackground(std::shared_ptr<AppLock> lock) {
  try {
    auto loading = lock->loadCounters();
    co_await loading;
  } catch (const std::exception&) {
    // The next PIN check reads them again and reports the failure to its caller.
    debugLog("app lock: loading the failure counters failed");
  }
}

}  // namespace

const Provider<std::shared_ptr<SecureStore>> secureStoreProvider("secureStoreProvider",
                                                                 [](Ref&) -> std::shared_ptr<SecureStore> {
                                                                   throw StateError(
                                                                       "secureStoreProvider is overridden in main()");
                                                                 });

const NotifierProvider<AppLockNotifier> appLockProvider("appLockProvider");

AppLockNotifier::~AppLockNotifier() {
  if (lock_) lock_->setListener({});
}

AppLockState AppLockNotifier::build(Ref& ref) {
  auto preferences = std::make_shared<StoreLockPreferences>(ref.watch(sharedPreferencesProvider));
  std::shared_ptr<SecureStore> store = ref.read(secureStoreProvider);
  Clock* clock = ref.read(clockProvider);
  if (lock_) lock_->setListener({});
  const AppLockState initial = AppLock::initialState(*preferences);
  lock_ = std::make_shared<AppLock>(std::move(store), std::move(preferences), *clock, initial);
  lock_->setListener([this](const AppLockState& state) { setState(state); });
  // Also with the lock off: the PIN record, not the settings file, says whether it is on. A
  // store that holds no record answers without a keychain job.
  std::weak_ptr<AppLock> weak = lock_;
  postLater([weak] {
    if (auto lock = weak.lock()) spawn(loadInBackground(std::move(lock)), "app lock counters");
  });
  return initial;
}

QCoro::Task<bool> AppLockNotifier::verify(QString pin) { return lock_->verify(std::move(pin)); }
QCoro::Task<bool> AppLockNotifier::unlock(QString pin) { return lock_->unlock(std::move(pin)); }
QCoro::Task<void> AppLockNotifier::enable(QString pin) { return lock_->enable(std::move(pin)); }
QCoro::Task<void> AppLockNotifier::disable() { return lock_->disable(); }
void AppLockNotifier::lockNow() { lock_->lockNow(); }
void AppLockNotifier::setAutoLock(int minutes) { lock_->setAutoLock(minutes); }
void AppLockNotifier::onBackground() { lock_->onBackground(); }
void AppLockNotifier::onForeground() { lock_->onForeground(); }
void AppLockNotifier::setAway(std::optional<Clock::Duration> since) { lock_->setAway(since); }
bool AppLockNotifier::coolingDown() const { return lock_->coolingDown(); }
Clock::Duration AppLockNotifier::lockoutLeft() const { return lock_->lockoutLeft(); }

QCoro::Task<void> AppLockNotifier::signOutAndForget() {
  ProviderContainer* container = &ref().container();
  std::shared_ptr<AppLock> lock = lock_;
  const AccountSlots slots = container->read(accountSlotsProvider);
  std::vector<int> order;
  for (int slot : slots.slots) {
    if (slot != slots.active) order.push_back(slot);
  }
  order.push_back(slots.active);
  for (int slot : order) {
    auto removing = container->notifier(accountSlotsProvider).removeSlot(slot);
    co_await removing;
  }
  auto forgetting = lock->forget();
  co_await forgetting;
}

}  // namespace norvel
