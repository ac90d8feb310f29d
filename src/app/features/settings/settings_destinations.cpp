#include "app/features/settings/settings_destinations.h"

#include "app/core/async/task_helpers.h"
#include "app/features/settings/auto_delete_screen.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"

#include <QVBoxLayout>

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

// Until the privacy home is built its place shows the protection pages that exist.
Destination privacyPlaceholder() {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    const Strings& strings = stringsOf(request.from);
    auto* screen = new SettingsPage(strings.t(u"privacy_security"), request.from);
    screen->setObjectName(QStringLiteral("privacy_security"));
    std::vector<QWidget*> rows;
    const std::pair<const char16_t*, const char*> entries[] = {
        {u"passcode_lock", settings_destinations::kPasscode},
        {u"link_safety", settings_destinations::kLinkSafety},
        {u"auto_delete_messages", settings_destinations::kAutoDelete}};
    for (const auto& [key, name] : entries) {
      auto* row = new SettingsRow(strings.t(key), QString(), SettingsRow::Trailing::Chevron);
      row->setObjectName(QString::fromUtf16(key));
      row->setHandler([row, target = QString::fromLatin1(name)] { spawn(openDestination(row, target), "privacy row"); });
      rows.push_back(row);
    }
    screen->body()->insertWidget(0, new SettingsGroup(QString(), std::move(rows)));
    return screen;
  };
  return destination;
}

}  // namespace

void addSettingsDestinations(DestinationTable& table) {
  namespace d = settings_destinations;
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(d::kMain), page<SettingsScreen>())
      .add(name(d::kPasscode), page<PasscodeSettingsScreen>())
      .add(name(d::kFileGuard), page<FileGuardScreen>())
      .add(name(d::kLinkSafety), page<LinkSafetyScreen>())
      .add(name(d::kAutoDelete), page<AutoDeleteScreen>())
      .add(name(d::kPrivacy), privacyPlaceholder());
  const std::pair<const char*, const char*> placeholders[] = {
      {d::kEditProfile, "account"},         {d::kProfilePhoto, "set_photo"},
      {d::kNotifications, "notifications"}, {d::kStorage, "data_storage"},
      {d::kFolders, "chat_folders"},        {d::kSessions, "devices"},
      {d::kLanguage, "language"},           {d::kCacheCleaner, "cache_cleaner"}};
  for (const auto& [destination, titleKey] : placeholders) {
    table.add(name(destination), titledPage(QString::fromLatin1(titleKey)));
  }
}

}  // namespace norvel
