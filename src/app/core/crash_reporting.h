#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace norvel {

// A crash event as a reporting client hands it to its hook before sending: who, what request
// was running, the trail of what happened before and the exceptions with their messages.
struct CrashEvent {
  struct Exception {
    QString type;
    std::optional<QString> value;
  };
  std::optional<QString> user;
  std::optional<QString> request;
  std::vector<QString> breadcrumbs;
  std::vector<Exception> exceptions;
};

// Crash reporting around the application body. Decided once at start-up, before the first
// screen. This build carries no reporting client (NORVEL_CRASH_REPORTING is off and cannot be
// switched on here), so run calls the body directly and nothing is ever sent; _scrub is the
// hook a client would call on every event.
class CrashReporting {
 public:
  // Runs the rest of the start-up and gives its result.
  static int run(const std::function<int()>& body);
  // The event without its user, request and breadcrumbs, each exception's value passed through
  // redactSecrets (an absent value stays absent). No event is dropped. `hint` is the client's
  // extra information and not read.
  static CrashEvent _scrub(CrashEvent event, const void* hint = nullptr);
  // Whether a reporting client runs (never in this build).
  static constexpr bool enabled() { return false; }
};

}  // namespace norvel
