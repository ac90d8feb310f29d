#pragma once

namespace norvel {

class DestinationTable;

// Registers the chat's profile ("profile.chat_info", "chat_id"), also in the place the home
// keeps for it.
void addProfileDestinations(DestinationTable& table);
// The user's photos ("profile.photos"), the groups in common ("profile.common_groups") and the
// profile audios ("profile.audios"); called by addProfileDestinations.
void addProfileMediaDestinations(DestinationTable& table);

}  // namespace norvel
