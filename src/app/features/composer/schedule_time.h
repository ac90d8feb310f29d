#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

class QWidget;

namespace norvel {

// Asks for a moment to send at: a date from today to 365 days from now, then a time of day
// that starts 10 minutes from now. Gives the chosen local date and minute as Unix seconds
// when it is more than 30 s after the moment this was called, else nothing; cancelling either
// step, or `context` going away, gives nothing. "Now" is the window's clock (AppScope), else
// the system's. Used by the composer and the scheduled-messages screen.
QCoro::Task<std::optional<std::int64_t>> pickScheduleTime(QWidget* context);

// Object names of the two steps' views, for whoever drives them without a mouse.
inline constexpr const char* kScheduleCalendar = "schedule_calendar";
inline constexpr const char* kScheduleClock = "schedule_clock";

}  // namespace norvel
