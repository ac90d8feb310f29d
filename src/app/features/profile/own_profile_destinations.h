#pragma once

#include <QString>

// The destination names of what the profile editing opens for the user's own profile: the
// link, the personal channel and the main tab (flows: their `run` opens what they need) and the
// own usernames page. The profile area registers them; until then the profile editing's
// defaults open nothing.
namespace norvel::profile_destination {
inline const QString shareMyLink = QStringLiteral("profile.share_my_link");
inline const QString pickPersonalChannel = QStringLiteral("profile.pick_personal_channel");  // has_channel
inline const QString pickMainTab = QStringLiteral("profile.pick_main_tab");  // tab: its TDLib class id, 0 for none
inline const QString usernames = QStringLiteral("profile.usernames");        // user_id
}  // namespace norvel::profile_destination

namespace norvel {

class DestinationTable;

// Registers the flows and the page above, the own profile tab of the home and the chat editing
// of the profile (profile_destination::editChat). The usernames page takes "user_id" (the own
// usernames) or "supergroup_id", read from the account's cache when it opens.
void addOwnProfileDestinations(DestinationTable& table);

}  // namespace norvel
