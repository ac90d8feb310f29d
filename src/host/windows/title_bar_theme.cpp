/*
 * Reads the user's app theme from the registry and passes it to the window manager as the title
 * bar's dark mode.
 */
#include "host/windows/title_bar_theme.h"

#include <dwmapi.h>

namespace velq::host::windows {

namespace {

// Older SDK headers lack the name; the value is the system's.
constexpr DWORD kUseImmersiveDarkMode = 20;

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

}  // namespace

void ApplyTitleBarTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD, nullptr, &light, &size);
  // A missing value, or one that is not a DWORD, ends here too.
  if (status != ERROR_SUCCESS) return;
  // The attribute is a four-byte BOOL, so a C++ bool would have the wrong size.
  const BOOL dark = light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace velq::host::windows
