#pragma once

namespace norvel {

class DestinationTable;

// Registers the privacy and security home, the privacy rules editor (parameter "key"), the
// blocked users, close friends, new-chat, gift and connected-website pages, two-step
// verification, the sessions page and the new-login banner above the main chat list in `table`, replacing their
// defaults: call after addSettingsDestinations and addHomeDestinations.
void addPrivacyDestinations(DestinationTable& table);

}  // namespace norvel
