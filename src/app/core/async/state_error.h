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

}  // namespace norvel
