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

void addSettingsDestinations(DestinationTable& table) {
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(routes::settings::kMain), pageDestination<SettingsScreen>())
      .add(name(routes::settings::kPasscode), pageDestination<PasscodeSettingsScreen>())
      .add(name(routes::settings::kFileGuard), pageDestination<FileGuardScreen>())
      .add(name(routes::settings::kLinkSafety), pageDestination<LinkSafetyScreen>())
      .add(name(routes::settings::kAutoDelete), pageDestination<AutoDeleteScreen>())
      .add(name(routes::settings::kNotifications), pageDestination<NotificationsScreen>());
}

}  // namespace norvel
