#include "app/core/async/unhandled.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"

#include <string>

namespace norvel {

std::string failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void reportUnhandled(std::exception_ptr failure, std::string_view where) noexcept {
  if (!failure) return;
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const ContextGone&) {
      return;
    } catch (const ClientClosed& closed) {
      // Work of an account whose client closed under it: it ends with the account.
      std::string line(where);
      line += " stopped: ";
      line += closed.what();
      debugLog(line);
      return;
    } catch (...) {
    }
    std::string line = "unhandled failure in ";
    line.append(where);
    line += ": ";
    line += failureText(failure);
    debugLog(line);
  } catch (...) {
    // Nothing is left to tell: even the line could not be written.
  }
}

}  // namespace norvel
