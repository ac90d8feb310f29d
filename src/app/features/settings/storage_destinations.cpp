#include "app/features/settings/storage_destinations.h"

#include "app/features/downloads/downloads_screen.h"
#include "app/features/settings/autosave_screen.h"
#include "app/features/settings/network_usage_screen.h"
#include "app/features/settings/proxy_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/storage_screen.h"
#include "app/features/settings/storage_usage_screen.h"
#include "app/features/settings/web_browser_settings_screen.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addStorageDestinations(DestinationTable& table) {
  namespace d = settings_destinations;
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(d::kStorage), pageDestination<StorageScreen>())
      .add(name(d::kNetworkUsage), pageDestination<NetworkUsageScreen>())
      .add(name(d::kAutosave), pageDestination<AutosaveScreen>())
      .add(name(d::kWebBrowser), pageDestination<WebBrowserSettingsScreen>())
      .add(name(d::kProxy), pageDestination<ProxyScreen>())
      .add(name(d::kStorageUsage), pageDestination<StorageUsageScreen>())
      .add(name(d::kCacheCleaner), pageDestination<StorageUsageScreen>())
      .add(name(d::kDownloads), pageDestination<DownloadsScreen>());
}

}  // namespace norvel
