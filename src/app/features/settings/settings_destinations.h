#pragma once

namespace norvel {

class DestinationTable;

// The names the settings pages open under (see destinations.h); none takes parameters.
namespace settings_destinations {
inline constexpr char kPasscode[] = "settings.passcode";
inline constexpr char kFileGuard[] = "settings.file_guard";
inline constexpr char kLinkSafety[] = "settings.link_safety";
inline constexpr char kAutoDelete[] = "settings.auto_delete";
}  // namespace settings_destinations

// Registers the passcode, file guard, link safety and auto-delete pages in `table`.
void addSettingsDestinations(DestinationTable& table);

}  // namespace norvel
