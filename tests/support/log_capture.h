#pragma once

#include "app/core/async/debug_log.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvel::test {

// Collects the debug log's lines while it lives, then puts the previous sink back. The log
// calls the sink under its own lock; read `lines` once the code under test has settled.
class LogCapture {
 public:
  LogCapture() : previous_(setDebugLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}
  ~LogCapture() { setDebugLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(std::string_view part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> lines;

 private:
  DebugLogSink previous_;
};

}  // namespace norvel::test
