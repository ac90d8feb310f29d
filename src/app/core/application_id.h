#pragma once

namespace norvel {

// The program's one application id on the desktop: the name of its desktop entry (without
// ".desktop"), the window's desktop file name and Wayland app id, and the `desktop-entry` hint
// of its notifications. The profile folder is not named by it.
inline constexpr char kApplicationId[] = "norvel";

}  // namespace norvel
