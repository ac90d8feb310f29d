#pragma once

class QWidget;

namespace velq::host {

// Gives `window`'s title bar the desktop's light or dark preference, as read from the desktop
// settings portal. When the preference cannot be read the title bar is left as it is.
void applyTitleBarTheme(QWidget* window);

}  // namespace velq::host
