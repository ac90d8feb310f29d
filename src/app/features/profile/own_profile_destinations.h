#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the own profile's flows (routes::profile::ShareMyLink::kName, kPickPersonalChannel and
// kPickMainTab: their `run` opens what they need) and usernames page (kUsernames), the own profile
// tab of the home and the chat editing of the profile (routes::profile::EditChat::kName). The usernames
// page takes "user_id" (the own usernames) or "supergroup_id", read from the account's cache when
// it opens.
void addOwnProfileDestinations(DestinationTable& table);

}  // namespace norvel
