#pragma once

// NORVEL's own tools. The names open through openDestination (widgets/destinations.h); each says
// the parameters its factory reads.
namespace norvel::routes::tools {

// No parameters.
inline constexpr char kNorvelSettings[] = "tools.norvel_settings";
// No parameters.
inline constexpr char kOnlineContacts[] = "tools.online_contacts";
// No parameters.
inline constexpr char kContactChanges[] = "tools.contact_changes";
// No parameters.
inline constexpr char kIdFinder[] = "tools.id_finder";

}  // namespace norvel::routes::tools
