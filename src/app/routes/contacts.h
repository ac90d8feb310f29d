#pragma once

// The contacts and their pickers. The names open through openDestination (widgets/destinations.h);
// each says the parameters its factory reads.
namespace norvel::routes::contacts {

// The contacts list; no parameters.
inline constexpr char kList[] = "contacts.list";
// The contacts list in its new-group mode; no parameters.
inline constexpr char kNewGroup[] = "contacts.new_group";
// The new group form: "user_ids" (a list of user ids in the order chosen; may be empty).
inline constexpr char kNewGroupForm[] = "contacts.new_group_form";
// The new channel form; no parameters.
inline constexpr char kNewChannel[] = "contacts.new_channel";
// Closes with the tapped user (a std::shared_ptr<const td_api::User>); back gives nothing.
inline constexpr char kPickOne[] = "contacts.pick_one";
// Closes with the chosen user ids in order (a std::vector<std::int64_t>); back gives nothing.
inline constexpr char kPickMany[] = "contacts.pick_many";
// A flow picking one contact; gives the chosen id as a std::int64_t, nothing when cancelled.
inline constexpr char kPickUser[] = "contacts.pick_user";

}  // namespace norvel::routes::contacts
