#pragma once

namespace norvel {

class DestinationTable;

// Registers the data and storage page (routes::settings::Storage) and what it opens: the
// network usage (kNetworkUsage), the autosave rules (kAutosave), the in-app browser settings
// (kWebBrowser), the proxies (kProxy), the storage usage and cache cleaner (kStorageUsage, also
// the settings home's kCacheCleaner) and the downloads (kDownloads, also the home drawer's
// panel). Called after addSettingsDestinations, whose placeholders these replace.
void addStorageDestinations(DestinationTable& table);

}  // namespace norvel
