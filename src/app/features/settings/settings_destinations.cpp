#include "app/features/settings/settings_destinations.h"

#include "app/features/settings/auto_delete_screen.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/widgets/destinations.h"

namespace norvel {

namespace {

template <typename Screen>
Destination page() {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    return new Screen(request.container, request.from);
  };
  return destination;
}

}  // namespace

void addSettingsDestinations(DestinationTable& table) {
  table.add(QString::fromLatin1(settings_destinations::kPasscode), page<PasscodeSettingsScreen>())
      .add(QString::fromLatin1(settings_destinations::kFileGuard), page<FileGuardScreen>())
      .add(QString::fromLatin1(settings_destinations::kLinkSafety), page<LinkSafetyScreen>())
      .add(QString::fromLatin1(settings_destinations::kAutoDelete), page<AutoDeleteScreen>());
}

}  // namespace norvel
