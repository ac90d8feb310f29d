#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// Registers the own profile's flows (routes::profile::ShareMyLink, PickPersonalChannel and
// PickMainTab: each opens what it needs) and usernames page (routes::profile::Usernames: a
// supergroup's, else the own, read from the account's cache when it opens), the own profile tab
// of the home and the chat editing of the profile (routes::profile::EditChat).
void addOwnProfileDestinations(DestinationTable& table);

}  // namespace norvel
