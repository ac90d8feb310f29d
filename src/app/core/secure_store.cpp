/*
 * Keeps values in a map and fails on demand: failNext() arms a countdown that read, write and
 * remove share, each using up one failure.
 */
#include "app/core/secure_store.h"

namespace norvel {

void MemorySecureStore::failNext(int operations, SecureStoreError::Kind kind) {
  failures_ = operations;
  failKind_ = kind;
}

void MemorySecureStore::maybeFail() {
  if (failures_ > 0) {
    --failures_;
    throw SecureStoreError(failKind_, "secure store failure (test)");
  }
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
  maybeFail();
  const auto it = values_.find(key);
  co_return it == values_.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value) {
  // Runs before the map is touched, so a failed write leaves the old value in place.
  maybeFail();
  values_[key] = value;
  co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key) {
  maybeFail();
  values_.erase(key);
  co_return;
}

}  // namespace norvel
