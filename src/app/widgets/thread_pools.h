#pragma once

#include <QCoreApplication>
#include <QString>
#include <QThreadPool>

#include <mutex>
#include <vector>

namespace norvel {

namespace detail {

struct LastingPools {
  std::mutex lock;
  std::vector<QThreadPool*> pools;
};

inline LastingPools& lastingPools() {
  static LastingPools* const all = new LastingPools;
  return *all;
}

}  // namespace detail

// Drops the work not yet started on every pool lastingPool made and waits for the work running.
// Runs when the application object is destroyed, so that no decode is still inside Qt while the
// process unloads the libraries it uses.
inline void drainLastingPools() {
  detail::LastingPools& all = detail::lastingPools();
  std::vector<QThreadPool*> pools;
  {
    const std::lock_guard<std::mutex> held(all.lock);
    pools = all.pools;
  }
  for (QThreadPool* pool : pools) {
    pool->clear();
    pool->waitForDone();
  }
}

// A pool of `threads` threads named `name` for the rest of the process: its caller keeps it in
// a function-local static and never destroys it, so work still finishing at exit finds it. It is
// drained (drainLastingPools) when the application object is destroyed.
inline QThreadPool* lastingPool(int threads, const QString& name) {
  auto* made = new QThreadPool;
  made->setMaxThreadCount(threads);
  made->setObjectName(name);
  detail::LastingPools& all = detail::lastingPools();
  const std::lock_guard<std::mutex> held(all.lock);
  if (all.pools.empty()) qAddPostRoutine(&drainLastingPools);
  all.pools.push_back(made);
  return made;
}

}  // namespace norvel
