#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace norvel {

// The last stop of a failure that nobody handles: writes one debug line "unhandled failure
// in <where>: <text>" and returns. The event loop, end-of-turn tasks, detached coroutines and
// stream listeners all end here instead of letting an exception reach Qt. Thread-safe.
//
// ContextGone (see task_helpers.h) is not a failure and is never reported; ClientClosed (the
// account's client closed under the work) gives the line "<where> stopped: <text>" instead.
void reportUnhandled(std::exception_ptr failure, std::string_view where) noexcept;

// The text of a failure for a debug line: what() of a std::exception, "unknown failure"
// for anything else.
std::string failureText(std::exception_ptr failure);

// Calls `fn` and reports whatever it throws; for callbacks that Qt's event loop calls.
template <typename Fn>
void catchAll(std::string_view where, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    reportUnhandled(std::current_exception(), where);
  }
}

}  // namespace norvel
