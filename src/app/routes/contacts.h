#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <memory>
#include <vector>

// The contacts and their pickers (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::contacts {

// The contacts list.
struct List {
  static constexpr char kName[] = "contacts.list";
};
// The contacts list in its new-group mode.
struct NewGroup {
  static constexpr char kName[] = "contacts.new_group";
};
// The new group form with the users chosen, in the order chosen (may be none).
struct NewGroupForm {
  static constexpr char kName[] = "contacts.new_group_form";
  std::vector<std::int64_t> userIds;
};
// The new channel form.
struct NewChannel {
  static constexpr char kName[] = "contacts.new_channel";
};
// Closes with the tapped user; back gives nothing.
struct PickOne {
  static constexpr char kName[] = "contacts.pick_one";
  using Result = std::shared_ptr<const td_api::User>;
};
// Closes with the chosen user ids in order; back gives nothing.
struct PickMany {
  static constexpr char kName[] = "contacts.pick_many";
  using Result = std::vector<std::int64_t>;
};
// A flow picking one contact; closes with the chosen user's id.
struct PickUser {
  static constexpr char kName[] = "contacts.pick_user";
  using Result = std::int64_t;
};

}  // namespace norvel::routes::contacts
