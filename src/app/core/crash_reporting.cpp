/*
 * Passes the start-up body straight through and edits its own copy of a crash event.
 */
#include "app/core/crash_reporting.h"

#include "app/core/async/redaction.h"

namespace norvel {

int CrashReporting::run(const std::function<int()>& body) { return body(); }

CrashEvent CrashReporting::_scrub(CrashEvent event, const void* /*hint*/) {
  event.user.reset();
  event.request.reset();
  event.breadcrumbs.clear();
  for (CrashEvent::Exception& exception : event.exceptions) {
    // Dereferencing an empty optional would be undefined behaviour.
    if (exception.value) exception.value = redactSecrets(*exception.value);
  }
  return event;
}

}  // namespace norvel
