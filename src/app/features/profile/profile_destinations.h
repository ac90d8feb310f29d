#pragma once

namespace norvel {

class DestinationTable;

// Registers the chat's profile (routes::profile::ChatInfo::kName), also in the place the home keeps
// for it (routes::home::ChatInfo::kName).
void addProfileDestinations(DestinationTable& table);
// The user's photos (routes::profile::Photos::kName), the groups in common (kCommonGroups) and the
// profile audios (kAudios); called by addProfileDestinations.
void addProfileMediaDestinations(DestinationTable& table);

}  // namespace norvel
