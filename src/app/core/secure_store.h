#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <optional>
#include <stdexcept>

namespace norvel {

// A failure of the secure store. `Unavailable` means the platform has no secure store at
// all (no Secret Service, say), which callers may treat as "nothing stored"; `Failed` is a
// store that exists and refused or broke, which callers must not mistake for "empty".
class SecureStoreError : public std::runtime_error {
 public:
  enum class Kind { Unavailable, Failed };
  SecureStoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The platform's store for secrets (keys beginning "velq."). Operations complete on the
// calling (UI) thread; failures are SecureStoreError.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  // The value, or nothing when the key holds none.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Removing a key that holds nothing succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
  // Completes once no operation of this store is in flight (at once when none is): what the
  // program waits for before it ends, so that no write is cut short. Never fails.
  virtual QCoro::Task<void> settled() { co_return; }
};

// A store in memory, for tests. `failNext` makes the next operations fail with the given
// kind, to exercise the callers' failure paths.
class MemorySecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  void failNext(int operations, SecureStoreError::Kind kind = SecureStoreError::Kind::Failed);
  const std::map<QString, QString>& values() const { return values_; }

 private:
  void maybeFail();

  std::map<QString, QString> values_;
  int failures_ = 0;
  SecureStoreError::Kind failKind_ = SecureStoreError::Kind::Failed;
};

}  // namespace norvel
