#pragma once

#include "app/features/home/shared_profile_sync.h"

namespace norvel {

class DestinationTable;

// Adds the marketplace's screens, the hub's banner strip, the consent question of profile
// sharing (the home asks it) and the owner's pages as titled pages, which the market's and the
// owner shop's destinations, added after this, replace.
void addBusinessDestinations(DestinationTable& table);

// What the home runs when the signed-in user's shared fields change: the upload while sharing
// is on (main installs it as sharedProfileSyncProvider's value).
SharedProfileSync businessProfileSync();

}  // namespace norvel
