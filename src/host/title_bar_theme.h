#pragma once

#include <optional>

class QWidget;

namespace velq::host {

// Whether the desktop prefers dark windows: true for a dark preference, false for a light one
// or none; nothing when the desktop settings portal cannot be read or answers nonsense.
std::optional<bool> desktopPrefersDark();

// Gives `window`'s title bar the desktop's light or dark preference, as read from the desktop
// settings portal. When the preference cannot be read the title bar is left as it is.
void applyTitleBarTheme(QWidget* window);

}  // namespace velq::host
