#include "app/features/settings/settings_destinations.h"

#include "app/features/settings/auto_delete_screen.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/notifications_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addSettingsDestinations(DestinationTable& table) {
  namespace d = settings_destinations;
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(d::kMain), pageDestination<SettingsScreen>())
      .add(name(d::kPasscode), pageDestination<PasscodeSettingsScreen>())
      .add(name(d::kFileGuard), pageDestination<FileGuardScreen>())
      .add(name(d::kLinkSafety), pageDestination<LinkSafetyScreen>())
      .add(name(d::kAutoDelete), pageDestination<AutoDeleteScreen>())
      .add(name(d::kNotifications), pageDestination<NotificationsScreen>());
}

}  // namespace norvel
