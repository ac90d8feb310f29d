#pragma once

#include "app/features/home/shared_profile_sync.h"

namespace norvel {

class DestinationTable;

// Registers the hub's business home, the hub's banner strip and the consent question of profile
// sharing (the home asks it); the market and the owner's shop register their own pages.
void addBusinessDestinations(DestinationTable& table);

// What the home runs when the signed-in user's shared fields change: the upload while sharing
// is on (main installs it as sharedProfileSyncProvider's value).
SharedProfileSync businessProfileSync();

}  // namespace norvel
