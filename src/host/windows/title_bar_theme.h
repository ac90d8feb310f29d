#pragma once

#include <windows.h>

namespace velq::host::windows {

// A dark title bar when the user's app theme is dark (AppsUseLightTheme = 0), a light one for
// any other value; when the value cannot be read the title bar is left as it is.
void ApplyTitleBarTheme(HWND window);

}  // namespace velq::host::windows
