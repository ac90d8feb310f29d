#pragma once

namespace norvel {

class DestinationTable;

// Registers the chat's profile ("profile.chat_info", "chat_id"), also in the place the home
// keeps for it.
void addProfileDestinations(DestinationTable& table);

}  // namespace norvel
