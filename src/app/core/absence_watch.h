#pragma once

#include "app/core/async/clock.h"

#include <functional>
#include <optional>

namespace norvel {

// Tells when the user is away from the program, from what the window and the desktop session
// report: away while the program's window is not the active one and gets no input (counted
// from its deactivation or the last input since), and while the session is idle or locked
// (counted from when the session says it began). Any input to the program is the user's
// return. Moments are on Clock::sinceBoot, so a suspended machine counts as absence.
//
// Reports each change of the absence's start through the listener: the earliest moment of the
// absence now running, or none when the user is back. Owns no widgets and no bus; the app
// lock's gate feeds it and passes its reports to the lock. UI thread only.
class AbsenceWatch {
 public:
  using Listener = std::function<void(std::optional<Clock::Duration> awaySince)>;

  explicit AbsenceWatch(const Clock& clock);

  void setListener(Listener listener) { listener_ = std::move(listener); }

  // The program's window became the active one, or stopped being it (another window, a
  // minimised or hidden window, a suspended application).
  void setWindowActive(bool active);
  // The user touched the program: a key, a button, the wheel, a move over one of its windows.
  void noteInput();
  // The desktop session is idle or locked (`away`), for `awayFor` already (none: since now), or
  // in use again.
  void setSessionAway(bool away, std::optional<Clock::Duration> awayFor = std::nullopt);

  std::optional<Clock::Duration> awaySince() const { return reported_; }

 private:
  void report();

  const Clock& clock_;
  Listener listener_;
  bool windowActive_ = true;
  std::optional<Clock::Duration> windowAwaySince_;
  std::optional<Clock::Duration> sessionAwaySince_;
  std::optional<Clock::Duration> reported_;
};

}  // namespace norvel
