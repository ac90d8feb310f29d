#pragma once

#include <functional>
#include <string_view>

namespace norvel {

// The debug log: one line per diagnostic, in English, lower case, never shown to the user
// ("storage cleanup failed: " and the failure's text). Never pass request or answer JSON:
// it can hold the database key, the API hash, passwords and codes.
//
// Lines go to stderr; tests may install a sink to see them. Thread-safe.
void debugLog(std::string_view line);

using DebugLogSink = std::function<void(std::string_view line)>;
// Replaces the sink (an empty one restores stderr); returns the previous one.
DebugLogSink setDebugLogSink(DebugLogSink sink);

}  // namespace norvel
