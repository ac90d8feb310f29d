#pragma once

namespace norvel {

class DestinationTable;

// Registers the chat's profile (routes::profile::ChatInfo), also under the route the home opens
// it by (routes::home::ChatInfo).
void addProfileDestinations(DestinationTable& table);
// The user's photos (routes::profile::Photos), the groups in common (kCommonGroups) and the
// profile audios (kAudios); called by addProfileDestinations.
void addProfileMediaDestinations(DestinationTable& table);

}  // namespace norvel
