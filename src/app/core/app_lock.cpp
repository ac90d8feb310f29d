#include "app/core/app_lock.h"

#include "app/core/async/debug_log.h"
#include "app/core/crypto/libcrypto.h"
#include "app/core/secure_store.h"

#include <QCoro/QCoroFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace norvel {

namespace {

constexpr int kIterations = 150'000;
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;
constexpr int kLegacyRounds = 20'000;
const QString kPbkdf2 = QStringLiteral("pbkdf2");

std::optional<std::int64_t> parseInteger(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qlonglong value = text->trimmed().toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QString randomSalt() {
  unsigned char bytes[kSaltBytes];
  if (libcrypto::functions().randBytes(bytes, kSaltBytes) != 1) throw std::runtime_error("secure random source failed");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), kSaltBytes).toBase64());
}

QString encodeRecord(int length, const QString& salt, const QString& hash) {
  return kPbkdf2 + u':' + QString::number(length) + u':' + salt + u':' + hash;
}

}  // namespace

AppLockState AppLockState::copyWith(const Changes& c) const {
  AppLockState next = *this;
  if (c.enabled) next.enabled = *c.enabled;
  if (c.locked) next.locked = *c.locked;
  if (c.pinMissing) next.pinMissing = *c.pinMissing;
  if (c.pinLength) next.pinLength = *c.pinLength;
  if (c.autoLockMinutes) next.autoLockMinutes = *c.autoLockMinutes;
  if (c.lockedUntil) next.lockedUntil = c.lockedUntil;
  if (c.clearCooldown) next.lockedUntil.reset();
  return next;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
  const libcrypto::Functions& crypto = libcrypto::functions();
  QByteArray out(length, Qt::Uninitialized);
  if (crypto.pbkdf2Hmac(password.constData(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                        iterations, crypto.sha256Method(), length, reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("pbkdf2 failed");
  }
  return out;
}

QString derivePasscodeKey(const QString& pin, const QString& salt) {
  return QString::fromLatin1(pbkdf2Sha256(pin.toUtf8(), salt.toUtf8(), kIterations, kKeyBytes).toBase64());
}

QString hashPasscode(const QString& pin, const QString& salt) {
  const QByteArray first = (salt + u':' + pin).toUtf8();
  const libcrypto::Functions& crypto = libcrypto::functions();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  crypto.sha256(reinterpret_cast<const unsigned char*>(first.constData()), static_cast<size_t>(first.size()), digest);
  for (int round = 1; round < kLegacyRounds; ++round) crypto.sha256(digest, SHA256_DIGEST_LENGTH, digest);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toBase64());
}

QCoro::Task<QString> deriveOnWorker(QString pin, QString salt) {
  // The worker gets its own copies; QFuture's watcher hands the key back to this thread.
  auto future = QtConcurrent::run([pin, salt] { return derivePasscodeKey(pin, salt); });
  co_return co_await future;
}

std::optional<std::chrono::seconds> passcodeCooldown(int failures) {
  if (failures < 5) return std::nullopt;
  return std::chrono::seconds(30LL << std::min(failures - 5, 7));
}

bool constantTimeEquals(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  unsigned difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= a[i].unicode() ^ b[i].unicode();
  return difference == 0;
}

AppLockState AppLock::initialState(const LockPreferences& preferences) {
  AppLockState s;
  s.enabled = preferences.getBool(lock_keys::enabled).value_or(false);
  s.locked = s.enabled;
  s.autoLockMinutes = static_cast<int>(preferences.getInt(lock_keys::autoMinutes).value_or(1));
  s.pinLength = static_cast<int>(preferences.getInt(lock_keys::pinLength).value_or(4));
  return s;
}

AppLock::AppLock(std::shared_ptr<SecureStore> store, std::shared_ptr<LockPreferences> preferences, Clock& clock,
                 AppLockState initial)
    : store_(std::move(store)), preferences_(std::move(preferences)), clock_(clock), state_(std::move(initial)) {}

void AppLock::setState(AppLockState next) {
  if (next == state_) return;
  state_ = std::move(next);
  if (listener_) listener_(state_);
}

bool AppLock::coolingDown() const { return lockoutLeft() > Clock::Duration::zero(); }

Clock::Duration AppLock::lockoutLeft() const {
  if (!lockoutEnd_) return Clock::Duration::zero();
  return std::max(Clock::Duration::zero(), *lockoutEnd_ - clock_.sinceBoot());
}

void AppLock::startLockout(Clock::Duration length) {
  lockoutEnd_ = clock_.sinceBoot() + length;
  // What the screens count down from and what the next start reads: a wall-clock end.
  setState(state_.copyWith({.lockedUntil = clock_.wallMs() + length.count()}));
}

void AppLock::endCountersLoad() {
  std::optional<Completer<void>> load = std::exchange(countersLoad_, std::nullopt);
  if (load) load->complete();
}

QCoro::Task<void> AppLock::loadCounters() {
  auto self = shared_from_this();
  // A load that failed while this one waited is tried again here.
  while (countersLoad_) {
    Future<void> running = countersLoad_->future();
    co_await running;
  }
  if (countersLoaded_) co_return;
  countersLoaded_ = true;
  countersLoad_.emplace();
  try {
    // Built apart from the co_await: GCC 12 destroys temporaries of an awaited call twice.
    auto readPinRecord = readPin();
    const std::optional<StoredPin> pin = co_await readPinRecord;
    if (pin && !state_.enabled) {
      // The record says the lock is on: a settings file that says otherwise was lost or edited.
      debugLog("app lock: a pin is stored while the settings say the lock is off; locking");
      preferences_->setBool(lock_keys::enabled, true);
      setState(state_.copyWith({.enabled = true, .locked = true}));
    }
    if (!pin) {
      if (state_.enabled) {
        debugLog("app lock: the lock is on but no pin record can be read");
        setState(state_.copyWith({.pinMissing = true}));
      }
      endCountersLoad();
      co_return;
    }
    if (state_.pinMissing) setState(state_.copyWith({.pinMissing = false}));
    auto readFailed = store_->read(lock_keys::failed);
    const std::optional<QString> failedText = co_await readFailed;
    auto readUntil = store_->read(lock_keys::until);
    const std::optional<QString> untilText = co_await readUntil;
    failures_ = static_cast<int>(std::max<std::int64_t>(0, parseInteger(failedText).value_or(0)));
    const std::optional<std::int64_t> until = parseInteger(untilText);
    if (until && *until > clock_.wallMs()) {
      // A clock set back (or an end written far ahead) gives no more than the longest step.
      const Clock::Duration left = std::min<Clock::Duration>(Clock::Duration(*until - clock_.wallMs()), kLongestCooldown);
      startLockout(left);
    }
    // A PIN written together with its length wins over a length the preference store lost.
    if (pin->length && *pin->length != state_.pinLength) {
      preferences_->setInt(lock_keys::pinLength, *pin->length);
      setState(state_.copyWith({.pinLength = *pin->length}));
    }
  } catch (...) {
    // Read again by the next verify, so a passing store failure cannot forget a lockout.
    countersLoaded_ = false;
    endCountersLoad();
    throw;
  }
  endCountersLoad();
}

QCoro::Task<std::optional<AppLock::StoredPin>> AppLock::readPin() {
  auto self = shared_from_this();
  auto readRecord = store_->read(lock_keys::pin);
  const std::optional<QString> record = co_await readRecord;
  if (record) {
    const QStringList parts = record->split(u':');
    bool lengthOk = false;
    const int length = parts.size() == 4 ? parts[1].toInt(&lengthOk) : 0;
    if (parts.size() == 4 && parts[0] == kPbkdf2 && lengthOk && !parts[2].isEmpty() && !parts[3].isEmpty()) {
      co_return StoredPin{.pbkdf2 = true, .legacyLayout = false, .length = length, .salt = parts[2], .hash = parts[3]};
    }
    debugLog("app lock: the stored pin record is malformed");
  }
  auto readSalt = store_->read(lock_keys::salt);
  const std::optional<QString> salt = co_await readSalt;
  auto readHash = store_->read(lock_keys::hash);
  const std::optional<QString> hash = co_await readHash;
  if (!salt || !hash) co_return std::nullopt;
  auto readKdf = store_->read(lock_keys::kdf);
  const std::optional<QString> kdf = co_await readKdf;
  co_return StoredPin{
      .pbkdf2 = kdf == kPbkdf2, .legacyLayout = true, .length = std::nullopt, .salt = *salt, .hash = *hash};
}

QCoro::Task<void> AppLock::storePin(QString pin) {
  auto self = shared_from_this();
  const QString salt = randomSalt();
  auto deriving = deriveOnWorker(pin, salt);
  const QString hash = co_await deriving;
  const int length = static_cast<int>(pin.size());
  auto writing = store_->write(lock_keys::pin, encodeRecord(length, salt, hash));
  co_await writing;
  preferences_->setInt(lock_keys::pinLength, length);
  // The keys of the older layout no longer count once the record is there; a failure to remove
  // them changes nothing that verify reads.
  for (const QString& key : {lock_keys::salt, lock_keys::hash, lock_keys::kdf}) {
    try {
      auto removing = store_->remove(key);
      co_await removing;
    } catch (const std::exception&) {
      debugLog("app lock: removing an old pin key failed");
    }
  }
}

QCoro::Task<void> AppLock::saveCounters(std::optional<std::int64_t> end) {
  auto self = shared_from_this();
  auto writing = store_->write(lock_keys::failed, QString::number(failures_));
  co_await writing;
  if (end) {
    auto writingEnd = store_->write(lock_keys::until, QString::number(*end));
    co_await writingEnd;
  } else {
    auto removing = store_->remove(lock_keys::until);
    co_await removing;
  }
}

QCoro::Task<bool> AppLock::verify(QString pin) {
  auto self = shared_from_this();
  auto loading = loadCounters();
  co_await loading;
  if (coolingDown()) co_return false;
  auto reading = readPin();
  const std::optional<StoredPin> stored = co_await reading;
  if (!stored) {
    // Nothing to compare with: not the user's mistake, so nothing is counted; the lock screen
    // offers the way out instead of answering "wrong" for ever.
    if (state_.enabled) setState(state_.copyWith({.pinMissing = true}));
    co_return false;
  }
  QString computed;
  if (stored->pbkdf2) {
    auto deriving = deriveOnWorker(pin, stored->salt);
    computed = co_await deriving;
  } else {
    computed = hashPasscode(pin, stored->salt);
  }
  if (constantTimeEquals(computed, stored->hash)) {
    if (!stored->pbkdf2 || stored->legacyLayout) {
      auto storing = storePin(pin);
      co_await storing;
    }
    failures_ = 0;
    auto saving = saveCounters(std::nullopt);
    co_await saving;
    lockoutEnd_.reset();
    setState(state_.copyWith({.pinMissing = false, .clearCooldown = true}));
    co_return true;
  }
  ++failures_;
  std::optional<std::int64_t> end;
  const std::optional<std::chrono::seconds> cooldown = passcodeCooldown(failures_);
  if (cooldown) end = clock_.wallMs() + std::chrono::duration_cast<std::chrono::milliseconds>(*cooldown).count();
  auto saving = saveCounters(end);
  co_await saving;
  if (cooldown) startLockout(*cooldown);
  co_return false;
}

QCoro::Task<bool> AppLock::unlock(QString pin) {
  auto self = shared_from_this();
  auto verifying = verify(pin);
  const bool ok = co_await verifying;
  if (ok) setState(state_.copyWith({.locked = false}));
  co_return ok;
}

QCoro::Task<void> AppLock::enable(QString pin) {
  auto self = shared_from_this();
  auto storing = storePin(pin);
  co_await storing;
  failures_ = 0;
  countersLoaded_ = true;
  lockoutEnd_.reset();
  auto saving = saveCounters(std::nullopt);
  co_await saving;
  // Last, so the lock is never on without a complete PIN behind it. The record alone already
  // keeps the lock on at the next start, so a preference that cannot be written (the store
  // tries again) leaves nothing open.
  preferences_->setBool(lock_keys::enabled, true);
  if (!preferences_->flush()) debugLog("app lock: the lock's setting could not be written yet");
  setState(state_.copyWith({.enabled = true,
                            .locked = false,
                            .pinMissing = false,
                            .pinLength = static_cast<int>(pin.size()),
                            .clearCooldown = true}));
}

QCoro::Task<void> AppLock::disable() {
  auto self = shared_from_this();
  // The preference first, and only once it is on the disk: the record goes after it, so a
  // crash in between leaves the record, and the lock comes back on with the PIN the user just
  // gave. Never the other way round: a lock that is on without a record opens to no PIN.
  preferences_->setBool(lock_keys::enabled, false);
  if (!preferences_->flush()) {
    preferences_->setBool(lock_keys::enabled, true);
    throw SecureStoreError(SecureStoreError::Kind::Failed, "the lock's setting could not be written");
  }
  try {
    // The older layout's keys before the record, so that a failure leaves a whole record.
    for (const QString& key : {lock_keys::hash, lock_keys::salt, lock_keys::kdf, lock_keys::pin}) {
      auto removing = store_->remove(key);
      co_await removing;
    }
  } catch (...) {
    // The record may still be there: the lock stays on.
    preferences_->setBool(lock_keys::enabled, true);
    (void)preferences_->flush();
    throw;
  }
  setState(state_.copyWith({.enabled = false, .locked = false, .pinMissing = false, .clearCooldown = true}));
  failures_ = 0;
  lockoutEnd_.reset();
  for (const QString& key : {lock_keys::failed, lock_keys::until}) {
    auto removing = store_->remove(key);
    co_await removing;
  }
}

QCoro::Task<void> AppLock::forget() {
  auto self = shared_from_this();
  for (const QString& key : {lock_keys::pin, lock_keys::hash, lock_keys::salt, lock_keys::kdf, lock_keys::failed,
                             lock_keys::until}) {
    try {
      auto removing = store_->remove(key);
      co_await removing;
    } catch (const std::exception&) {
      // With the accounts' data gone there is nothing left behind the lock; a record that
      // stays locks the next start again, with this way out.
      debugLog("app lock: removing the pin record failed");
    }
  }
  preferences_->setBool(lock_keys::enabled, false);
  if (!preferences_->flush()) debugLog("app lock: the lock's setting could not be written yet");
  failures_ = 0;
  countersLoaded_ = true;
  lockoutEnd_.reset();
  setState(state_.copyWith({.enabled = false, .locked = false, .pinMissing = false, .clearCooldown = true}));
}

void AppLock::lockNow() {
  if (state_.enabled) setState(state_.copyWith({.locked = true}));
}

void AppLock::setAutoLock(int minutes) {
  preferences_->setInt(lock_keys::autoMinutes, minutes);
  setState(state_.copyWith({.autoLockMinutes = minutes}));
  if (backgroundSince_) checkAbsence();
}

// The absence is measured on the clock that counts a suspend: a machine put to sleep for
// hours with the window in the background has been away for hours.
void AppLock::onBackground() {
  if (backgroundSince_) return;
  backgroundSince_ = clock_.sinceBoot();
  checkAbsence();
}

void AppLock::onForeground() {
  absenceTimer_.reset();
  const std::optional<Clock::Duration> since = std::exchange(backgroundSince_, std::nullopt);
  if (!state_.enabled || !since) return;
  if (clock_.sinceBoot() - *since >= std::chrono::minutes(state_.autoLockMinutes)) lockNow();
}

void AppLock::setAway(std::optional<Clock::Duration> since) {
  if (!since) {
    onForeground();
    return;
  }
  if (backgroundSince_ && *since > *backgroundSince_) onForeground();
  if (!backgroundSince_ || *since < *backgroundSince_) backgroundSince_ = std::min(*since, clock_.sinceBoot());
  checkAbsence();
}

void AppLock::checkAbsence() {
  absenceTimer_.reset();
  if (!backgroundSince_ || !state_.enabled || state_.locked) return;
  const Clock::Duration left = std::chrono::minutes(state_.autoLockMinutes) - (clock_.sinceBoot() - *backgroundSince_);
  if (left <= Clock::Duration::zero()) {
    lockNow();
    return;
  }
  // Destroyed with the lock, so the timer never outlives it.
  absenceTimer_ = clock_.singleShot(left, nullptr, [this] { checkAbsence(); });
}

}  // namespace norvel
