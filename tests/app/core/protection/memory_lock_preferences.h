#pragma once

#include "app/core/app_lock.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace norvel::testing {

// The lock's preferences held in memory, readable by the test: what the lock stored under each
// key, and what the test put there before the lock read it. With `diskFull` a flush fails and
// what was set since the last good one is lost at the next start (`restart`).
class MemoryLockPreferences final : public LockPreferences {
 public:
  std::optional<bool> getBool(const QString& key) const override {
    auto it = bools.find(key);
    return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  std::optional<std::int64_t> getInt(const QString& key) const override {
    auto it = ints.find(key);
    return it == ints.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
  }
  void setBool(const QString& key, bool value) override { bools[key] = value; }
  void setInt(const QString& key, std::int64_t value) override { ints[key] = value; }
  bool flush() override {
    if (diskFull) return false;
    onDisk = {bools, ints};
    return true;
  }
  // What a new start reads: the values of the last good flush.
  void restart() {
    bools = onDisk.first;
    ints = onDisk.second;
  }
  std::map<QString, bool> bools;
  std::map<QString, std::int64_t> ints;
  bool diskFull = false;
  std::pair<std::map<QString, bool>, std::map<QString, std::int64_t>> onDisk;
};

}  // namespace norvel::testing
