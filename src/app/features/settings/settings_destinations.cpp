/*
 * Ties six route types of the settings section to the screen classes that show them, in a table
 * the caller passes in. Code that opens one of these pages can then name its route without
 * including the screen's header, as the settings home does.
 */
#include "app/features/settings/settings_destinations.h"

#include "app/features/settings/auto_delete_screen.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/notifications_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"

namespace norvel {

// The route type is what a page is registered under, and the screen is the template argument of
// screenPage, so a new page needs both on a line here.
void addSettingsDestinations(DestinationTable& table) {
  table.add<routes::settings::Main>(screenPage<SettingsScreen>())
      .add<routes::settings::Passcode>(screenPage<PasscodeSettingsScreen>())
      .add<routes::settings::FileGuard>(screenPage<FileGuardScreen>())
      .add<routes::settings::LinkSafety>(screenPage<LinkSafetyScreen>())
      .add<routes::settings::AutoDelete>(screenPage<AutoDeleteScreen>())
      .add<routes::settings::Notifications>(screenPage<NotificationsScreen>());
}

}  // namespace norvel
