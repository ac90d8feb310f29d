#include "app/core/async/debug_log.h"

#include "app/core/async/redaction.h"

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

// Every line passes redactSecrets before the sink sees it.
void debugLog(std::string_view line) {
  // A failure text can quote a header, a key or a number of the user's; none leaves the process.
  const std::string clean = redactSecrets(line);
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(clean);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(clean.size()), clean.data());
}

DebugLogSink setDebugLogSink(DebugLogSink next) {
  std::lock_guard lock(sinkMutex());
  DebugLogSink previous = std::move(sink());
  sink() = std::move(next);
  return previous;
}

}  // namespace norvel
