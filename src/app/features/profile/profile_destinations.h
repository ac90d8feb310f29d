#pragma once

namespace norvel {

class DestinationTable;

// Registers the chat's profile (routes::profile::kChatInfo), also in the place the home keeps
// for it (routes::home::kChatInfo).
void addProfileDestinations(DestinationTable& table);
// The user's photos (routes::profile::kPhotos), the groups in common (kCommonGroups) and the
// profile audios (kAudios); called by addProfileDestinations.
void addProfileMediaDestinations(DestinationTable& table);

}  // namespace norvel
