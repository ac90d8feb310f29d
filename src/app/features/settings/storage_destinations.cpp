#include "app/features/settings/storage_destinations.h"

#include "app/features/downloads/downloads_screen.h"
#include "app/features/settings/autosave_screen.h"
#include "app/features/settings/network_usage_screen.h"
#include "app/features/settings/proxy_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/storage_screen.h"
#include "app/features/settings/storage_usage_screen.h"
#include "app/features/settings/web_browser_settings_screen.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addStorageDestinations(DestinationTable& table) {
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(routes::settings::kStorage), pageDestination<StorageScreen>())
      .add(name(routes::settings::kNetworkUsage), pageDestination<NetworkUsageScreen>())
      .add(name(routes::settings::kAutosave), pageDestination<AutosaveScreen>())
      .add(name(routes::settings::kWebBrowser), pageDestination<WebBrowserSettingsScreen>())
      .add(name(routes::settings::kProxy), pageDestination<ProxyScreen>())
      .add(name(routes::settings::kStorageUsage), pageDestination<StorageUsageScreen>())
      .add(name(routes::settings::kCacheCleaner), pageDestination<StorageUsageScreen>())
      .add(name(routes::settings::kDownloads), pageDestination<DownloadsScreen>());
}

}  // namespace norvel
