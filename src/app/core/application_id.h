#pragma once

namespace norvel {

// The program's application id on the desktop, a reverse domain name: the name of its desktop entry (without
// ".desktop"), its icon and its AppStream component, the Wayland app id and the desktop-entry
// hint of its notifications. The build names the installed files after NORVEL_APPLICATION_ID
// (CMakeLists.txt), which must hold the same text; the install test compares the two. The
// user's data folders are named after the program ("velq"), not after this id.
inline constexpr char kApplicationId[] = "org.norvel.norvel";

}  // namespace norvel
