#pragma once

// Every QObject of the process while it lives, for a benchmark that tells what holds memory:
// QtCore's hooks (the ones debugging tools use) note each object made and destroyed; count()
// groups the live ones by their class. Install once, before the objects to be counted are made,
// and keep it until the end of the process (the hooks stay installed).

#include <QHash>
#include <QObject>
#include <QString>

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

extern quintptr Q_CORE_EXPORT qtHookData[];

namespace norvel::bench {

class LiveObjects {
 public:
  LiveObjects() {
    self() = this;
    // The layout of QtCore's hook table: its version, then the callbacks by index.
    constexpr int kHookDataVersion = 0;
    constexpr int kAddObject = 3;
    constexpr int kRemoveObject = 4;
    if (qtHookData[kHookDataVersion] < 1) return;
    qtHookData[kAddObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&removed);
  }
  LiveObjects(const LiveObjects&) = delete;
  LiveObjects& operator=(const LiveObjects&) = delete;

  std::size_t total() const {
    std::lock_guard lock(mutex_);
    return live_.size();
  }

  // The live objects of the UI thread by class name (objects of other threads are counted under
  // "(other threads)": their class is not read while they may be going).
  QHash<QString, int> count() const {
    QHash<QString, int> byClass;
    std::lock_guard lock(mutex_);
    for (QObject* object : live_) {
      if (object->thread() != qApp->thread()) {
        ++byClass[QStringLiteral("(other threads)")];
        continue;
      }
      ++byClass[QString::fromLatin1(object->metaObject()->className())];
    }
    return byClass;
  }

  // The classes whose count grew from `before` to `after`, most grown first.
  static std::vector<std::pair<QString, int>> growth(const QHash<QString, int>& before, const QHash<QString, int>& after) {
    std::vector<std::pair<QString, int>> grown;
    for (auto it = after.begin(); it != after.end(); ++it) {
      const int by = it.value() - before.value(it.key());
      if (by > 0) grown.emplace_back(it.key(), by);
    }
    std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return grown;
  }

 private:
  static LiveObjects*& self() {
    static LiveObjects* instance = nullptr;
    return instance;
  }
  static void added(QObject* object) {
    LiveObjects* s = self();
    std::lock_guard lock(s->mutex_);
    s->live_.insert(object);
  }
  static void removed(QObject* object) {
    LiveObjects* s = self();
    std::lock_guard lock(s->mutex_);
    s->live_.erase(object);
  }

  mutable std::mutex mutex_;
  std::unordered_set<QObject*> live_;  // guarded by mutex_
};

}  // namespace norvel::bench
