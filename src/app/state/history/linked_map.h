#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

namespace norvel {

// A map that keeps its keys in insertion order with constant-time look-up, replacement,
// removal of any key and removal of the oldest key: the archive's tables lose their oldest
// entries by the thousand, which a vector-backed map would pay for with a shift each time.
// Replacing the value of a key keeps its place; erasing it and putting it again moves it to
// the end.
template <typename Key, typename Value>
class LinkedMap {
 public:
  using Entry = std::pair<Key, Value>;

  LinkedMap() = default;
  LinkedMap(const LinkedMap& other) { *this = other; }
  LinkedMap& operator=(const LinkedMap& other) {
    if (this != &other) {
      clear();
      for (const auto& [key, value] : other) put(key, value);
    }
    return *this;
  }
  LinkedMap(LinkedMap&&) noexcept = default;
  LinkedMap& operator=(LinkedMap&&) noexcept = default;

  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  bool contains(const Key& key) const { return index_.count(key) != 0; }

  const Value* find(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  Value* find(const Key& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }

  // Replaces the value in place, or adds the key at the end.
  void put(const Key& key, Value value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second = std::move(value);
      return;
    }
    entries_.emplace_back(key, std::move(value));
    index_.emplace(key, std::prev(entries_.end()));
  }
  // Adds or moves the key to the end with this value.
  void putLast(const Key& key, Value value) {
    erase(key);
    put(key, std::move(value));
  }
  // The value under `key`, added default-constructed at the end when absent.
  Value& at(const Key& key) {
    auto it = index_.find(key);
    if (it != index_.end()) return it->second->second;
    entries_.emplace_back(key, Value{});
    auto last = std::prev(entries_.end());
    index_.emplace(key, last);
    return last->second;
  }
  // Removes the key; its value is handed back through `removed` when given.
  bool erase(const Key& key, Value* removed = nullptr) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    if (removed) *removed = std::move(it->second->second);
    entries_.erase(it->second);
    index_.erase(it);
    return true;
  }
  void popFront() {
    if (entries_.empty()) return;
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
  // Removes every entry for which `predicate(key, value)` holds; returns how many.
  template <typename Predicate>
  std::size_t eraseIf(Predicate predicate) {
    std::size_t removed = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (predicate(it->first, it->second)) {
        index_.erase(it->first);
        it = entries_.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }
  // Calls `visit(key, value)` for every entry in order; the value may be changed in place.
  template <typename Visitor>
  void forEachValue(Visitor visit) {
    for (auto& [key, value] : entries_) visit(std::as_const(key), value);
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const Entry& front() const { return entries_.front(); }

 private:
  std::list<Entry> entries_;
  std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace norvel
