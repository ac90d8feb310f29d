#pragma once

#include <functional>

class QWidget;

namespace norvel::startup {

// The start-up benchmark's view into the start. With VELQ_STARTUP_TRACE set, mark() writes
// "velq: startup <step> <ms>" to stderr, the milliseconds counted from the monotonic time in
// nanoseconds the variable holds (the benchmark's moment of launch), or from the first mark
// when it holds no number; the first paint of the credentials screen is marked as
// "credentials-screen", that of the phone number screen as "phone-screen". Without the variable nothing is written. UI thread only, except
// mark(), which any thread may call.
bool tracing();
void mark(const char* step);
void watchScreens();

// Runs `work` once on the UI thread, in the turn after `root` has painted for the first
// time: what the first frame does not need waits until it is on the screen.
void afterFirstFrame(QWidget* root, std::function<void()> work);

}  // namespace norvel::startup
