/*
 * Binds the data and storage routes to the screens that show them, so that a caller names a route
 * and the table decides which screen is built.
 */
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
  // StorageUsage and CacheCleaner are separate routes bound to the same StorageUsageScreen, so a
  // change to that screen shows under both. The type in the angle brackets is the key, so a new
  // page needs its own route type here.
  table.add<routes::settings::Storage>(screenPage<StorageScreen>())
      .add<routes::settings::NetworkUsage>(screenPage<NetworkUsageScreen>())
      .add<routes::settings::Autosave>(screenPage<AutosaveScreen>())
      .add<routes::settings::WebBrowser>(screenPage<WebBrowserSettingsScreen>())
      .add<routes::settings::Proxy>(screenPage<ProxyScreen>())
      .add<routes::settings::StorageUsage>(screenPage<StorageUsageScreen>())
      .add<routes::settings::CacheCleaner>(screenPage<StorageUsageScreen>())
      .add<routes::settings::Downloads>(screenPage<DownloadsScreen>());
}

}  // namespace norvel
