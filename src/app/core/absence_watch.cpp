#include "app/core/absence_watch.h"

#include <algorithm>

namespace norvel {

AbsenceWatch::AbsenceWatch(const Clock& clock) : clock_(clock) {}

void AbsenceWatch::setWindowActive(bool active) {
  if (active == windowActive_) return;
  windowActive_ = active;
  windowAwaySince_ = active ? std::nullopt : std::optional<Clock::Duration>(clock_.sinceBoot());
  report();
}

void AbsenceWatch::noteInput() {
  if (!windowAwaySince_ && !sessionAwaySince_) return;
  // The session reports its own return a moment later; the user is here already.
  sessionAwaySince_.reset();
  if (!windowActive_) windowAwaySince_ = clock_.sinceBoot();
  report();
}

void AbsenceWatch::setSessionAway(bool away, std::optional<Clock::Duration> awayFor) {
  if (!away) {
    sessionAwaySince_.reset();
  } else {
    const Clock::Duration now = clock_.sinceBoot();
    const Clock::Duration since =
        now - std::clamp(awayFor.value_or(Clock::Duration::zero()), Clock::Duration::zero(), now);
    // A session already noted away keeps its earlier start.
    if (!sessionAwaySince_ || since < *sessionAwaySince_) sessionAwaySince_ = since;
  }
  report();
}

void AbsenceWatch::report() {
  std::optional<Clock::Duration> since = windowAwaySince_;
  if (sessionAwaySince_ && (!since || *sessionAwaySince_ < *since)) since = sessionAwaySince_;
  if (since == reported_) return;
  reported_ = since;
  if (listener_) listener_(since);
}

}  // namespace norvel
