#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/completion.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class SecureStore;

// The lock's state as the screens see it.
struct AppLockState {
  bool enabled = false;
  bool locked = false;
  // Digits of the stored PIN; the lock screen submits when this many are entered.
  int pinLength = 4;
  // Minutes in the background after which a return locks; 0 locks on every return.
  int autoLockMinutes = 1;
  // End of the lockout after wrong PINs, in milliseconds since the epoch (wall clock). It stays
  // set after it has passed until a correct PIN, `enable` or `disable` clears it.
  std::optional<std::int64_t> lockedUntil;
  // The lock is on but no PIN record can be read (a reset keychain, another profile's removal,
  // a store that is gone): no PIN opens it, and the lock screen says so and offers the way out.
  bool pinMissing = false;

  struct Changes {
    std::optional<bool> enabled{};
    std::optional<bool> locked{};
    std::optional<bool> pinMissing{};
    std::optional<int> pinLength{};
    std::optional<int> autoLockMinutes{};
    std::optional<std::int64_t> lockedUntil{};
    bool clearCooldown = false;  // wins over lockedUntil
  };
  AppLockState copyWith(const Changes& changes) const;

  friend bool operator==(const AppLockState&, const AppLockState&) = default;
};

// The plain lock settings ("lock.enabled", "lock.autoMinutes", "lock.pinLength") as the lock
// reads and writes them; the state layer adapts the preference store to it. An absent key, or
// one of another kind, reads as nothing.
class LockPreferences {
 public:
  virtual ~LockPreferences() = default;
  virtual std::optional<bool> getBool(const QString& key) const = 0;
  virtual std::optional<std::int64_t> getInt(const QString& key) const = 0;
  virtual void setBool(const QString& key, bool value) = 0;
  virtual void setInt(const QString& key, std::int64_t value) = 0;
  // Writes what was set to the disk now; false when that failed.
  virtual bool flush() { return true; }
};

namespace lock_keys {
inline const QString enabled = QStringLiteral("lock.enabled");
inline const QString autoMinutes = QStringLiteral("lock.autoMinutes");
inline const QString pinLength = QStringLiteral("lock.pinLength");
// The PIN's scheme, length, salt and hash as one record ("pbkdf2:<length>:<salt>:<hash>"), so
// that changing the PIN is a single write: a crash leaves either the old PIN or the new one.
inline const QString pin = QStringLiteral("velq.lock.pin");
// The older layout, three keys written one after another; still read, never written.
inline const QString salt = QStringLiteral("velq.lock.salt");
inline const QString hash = QStringLiteral("velq.lock.hash");
inline const QString kdf = QStringLiteral("velq.lock.kdf");
inline const QString failed = QStringLiteral("velq.lock.failed");
inline const QString until = QStringLiteral("velq.lock.until");
}  // namespace lock_keys

// PBKDF2 with HMAC-SHA-256 over the given bytes.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
// The PIN's key: PBKDF2-HMAC-SHA-256 of the PIN's UTF-8 bytes with the salt's Base64 text as
// the salt (its characters, not the bytes they encode), 150,000 rounds, 32 bytes, as Base64.
// Costly: run it off the UI thread (deriveOnWorker).
QString derivePasscodeKey(const QString& pin, const QString& salt);
// The older scheme, read for stored PINs only: SHA-256 applied 20,000 times, first to
// salt + ":" + pin, then to each digest; the last digest as Base64.
QString hashPasscode(const QString& pin, const QString& salt);
// derivePasscodeKey on a pool thread; the result resumes the caller on its own thread.
QCoro::Task<QString> deriveOnWorker(QString pin, QString salt);
// The lockout after `failures` wrong PINs: none below 5, else 30 s × 2^min(failures − 5, 7).
std::optional<std::chrono::seconds> passcodeCooldown(int failures);
// The longest lockout passcodeCooldown gives (3,840 s): no lockout, however its end was
// stored or the clock was set, lasts longer from the moment it is read.
inline constexpr std::chrono::seconds kLongestCooldown{30LL << 7};
// True when both texts are equal, comparing every code unit of equal-length texts without an
// early exit.
bool constantTimeEquals(const QString& a, const QString& b);

// The app lock's logic: PIN storage in the secure store, verification with failure counting
// and lockouts, auto-lock once the user has been away for the chosen time (by a timer while
// the absence lasts, and on return for the time the timer could not see, such as a suspend).
// Created by the lock's state holder,
// which reports every state change through the listener. UI thread only; PBKDF2 runs on a
// pool thread. Store failures (SecureStoreError) pass to the caller of the operation; the
// state then stays as it was before the failing step.
//
// The PIN record in the secure store decides whether the lock is on: while it is there the
// lock is on, whatever the preference "lock.enabled" says (a lost or edited settings file
// cannot switch it off); the preference lets a start lock at once, before the store answers.
// The lock on with no readable record is `pinMissing`: nothing opens it but `forget`, the way
// out of a user who forgot the PIN (after their accounts' data is removed).
//
// A lockout is measured on the monotonic clock while the program runs; its end is stored as a
// wall-clock time for the next start, which takes at most kLongestCooldown from it, so a clock
// set back never stretches it.
//
// Operations that await hold a reference to the lock, so it stays valid until they finish;
// once the listener is cleared nothing more is reported.
class AppLock : public std::enable_shared_from_this<AppLock> {
 public:
  using Listener = std::function<void(const AppLockState&)>;

  // The state at start-up: a lock that is on starts locked.
  static AppLockState initialState(const LockPreferences& preferences);

  AppLock(std::shared_ptr<SecureStore> store, std::shared_ptr<LockPreferences> preferences, Clock& clock,
          AppLockState initial);

  const AppLockState& state() const { return state_; }
  void setListener(Listener listener) { listener_ = std::move(listener); }

  // Reads the PIN record, the failure count and the lockout end once; a verify that starts
  // meanwhile waits for it. A record found with the lock off switches it on and locks; the
  // lock on without one is `pinMissing`. A failed read counts as not loaded, so the next
  // verify reads again. The lock's holder runs it at every start.
  QCoro::Task<void> loadCounters();
  // Checks the PIN, counting failures and setting the lockout; leaves `locked` alone.
  QCoro::Task<bool> verify(QString pin);
  // verify, and on success unlocks.
  QCoro::Task<bool> unlock(QString pin);
  // Sets a new PIN (first PIN and change alike) and switches the lock on.
  QCoro::Task<void> enable(QString pin);
  // Switches the lock off and removes the PIN and the counters. The preference goes off first
  // (checked), then the record; a failure leaves the lock on, and a crash between the two
  // leaves the record, so the lock is on at the next start.
  QCoro::Task<void> disable();
  // The way out without the PIN: removes the PIN record and the counters as far as the store
  // lets it and switches the lock off and open. For a user who forgot the PIN, once their
  // accounts' data on this device is gone. Never fails: what could not be removed is reported.
  QCoro::Task<void> forget();
  void lockNow();
  void setAutoLock(int minutes);
  // The user went away now; a moment already noted is kept (an absence counts from its first
  // notice).
  void onBackground();
  // The user is back: locks when the noted absence lasted the auto-lock time, and forgets it.
  void onForeground();
  // The user's absence as the window and the desktop session tell it: away since `since` (on
  // Clock::sinceBoot), or back when none. An earlier moment than the one noted moves the
  // absence's start back; a later one is a return and a new absence (a touch of the program
  // in between). While the absence lasts the lock comes once it reaches the auto-lock time.
  void setAway(std::optional<Clock::Duration> since);
  bool coolingDown() const;
  // What is left of the lockout (zero when there is none).
  Clock::Duration lockoutLeft() const;
  int failures() const { return failures_; }

 private:
  struct StoredPin {
    bool pbkdf2 = false;
    bool legacyLayout = false;
    std::optional<int> length;
    QString salt;
    QString hash;
  };
  QCoro::Task<std::optional<StoredPin>> readPin();
  QCoro::Task<void> storePin(QString pin);
  QCoro::Task<void> saveCounters(std::optional<std::int64_t> end);
  void setState(AppLockState next);
  // Starts a lockout of `length` from now.
  void startLockout(Clock::Duration length);
  void endCountersLoad();
  // Locks when the noted absence has lasted the auto-lock time, else sets the timer for the rest.
  void checkAbsence();

  std::shared_ptr<SecureStore> store_;
  std::shared_ptr<LockPreferences> preferences_;
  Clock& clock_;
  AppLockState state_;
  Listener listener_;
  int failures_ = 0;
  bool countersLoaded_ = false;
  // Present while a load of the counters runs; a verify that starts meanwhile waits for it.
  std::optional<Completer<void>> countersLoad_;
  std::optional<Clock::Duration> backgroundSince_;  // on sinceBoot
  std::optional<Clock::Duration> lockoutEnd_;       // on sinceBoot
  // Runs out when the noted absence reaches the auto-lock time.
  Clock::TimerHandle absenceTimer_;
};

}  // namespace norvel
