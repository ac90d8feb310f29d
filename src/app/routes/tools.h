/*
 * Routes without fields, so opening one hands its screen no arguments; the struct type and its
 * "tools."-prefixed kName are all that tell them apart.
 */
#pragma once

// NORVEL's own tools (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::tools {

struct NorvelSettings {
  static constexpr char kName[] = "tools.norvel_settings";
};
struct OnlineContacts {
  static constexpr char kName[] = "tools.online_contacts";
};
struct ContactChanges {
  static constexpr char kName[] = "tools.contact_changes";
};
struct IdFinder {
  static constexpr char kName[] = "tools.id_finder";
};

}  // namespace norvel::routes::tools
