#pragma once

#include <stdexcept>
#include <string>

namespace norvel {

// A call made in a state that does not allow it (a request on a closed client, an answer of
// the wrong class, a second listener on a single-listener stream). Deliberately not derived
// from the failures that callers catch as "the request failed" (such as TdException).
class StateError : public std::logic_error {
 public:
  explicit StateError(const std::string& message) : std::logic_error(message) {}
};

// A request on a TDLib client that has closed (its account ended: signed out, or TDLib closed
// it). Whatever still ran for that account ends with it: reportUnhandled says so in a line of
// its own, not as an unhandled failure.
class ClientClosed : public StateError {
 public:
  explicit ClientClosed(const std::string& message) : StateError(message) {}
};

// A value read before it is there and that comes later: the signed-in account while it starts
// or starts again after its client closed. A view that meets it waits for the value instead of
// reporting a failure; anything else that meets it fails as on any StateError.
class NotReady : public StateError {
 public:
  explicit NotReady(const std::string& message) : StateError(message) {}
};

}  // namespace norvel
