#pragma once

#include <QString>
#include <QThreadPool>

namespace norvel {

// A pool of `threads` threads named `name` for the rest of the process: its caller keeps it in
// a function-local static and never destroys it, so work still finishing at exit finds it.
inline QThreadPool* lastingPool(int threads, const QString& name) {
  auto* made = new QThreadPool;
  made->setMaxThreadCount(threads);
  made->setObjectName(name);
  return made;
}

}  // namespace norvel
