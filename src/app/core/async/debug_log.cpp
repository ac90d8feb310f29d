#include "app/core/async/debug_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace norvel {

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DebugLogSink& sink() {
  static DebugLogSink instance;  // guarded by sinkMutex()
  return instance;
}

}  // namespace

void debugLog(std::string_view line) {
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

DebugLogSink setDebugLogSink(DebugLogSink next) {
  std::lock_guard lock(sinkMutex());
  DebugLogSink previous = std::move(sink());
  sink() = std::move(next);
  return previous;
}

}  // namespace norvel
