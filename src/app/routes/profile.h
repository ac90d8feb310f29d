#pragma once

#include "app/core/ids.h"

#include <cstdint>
#include <optional>

// The profile and the screens its rows open, each row shown only once its screen is registered
// (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::profile {

// The chat's profile.
struct ChatInfo {
  static constexpr char kName[] = "profile.chat_info";
  ChatId chat;
};
// The manage-chat hub.
struct Manage {
  static constexpr char kName[] = "profile.manage";
  ChatId chat;
};
// The gifts of a user.
struct OwnerGifts {
  static constexpr char kName[] = "profile.owner_gifts";
  UserId user;
};
// The stories of a chat; `mayManage`: the user may edit them.
struct Stories {
  static constexpr char kName[] = "profile.stories";
  ChatId chat;
  bool mayManage = false;
};
// The boosting of a chat.
struct Boost {
  static constexpr char kName[] = "profile.boost";
  ChatId chat;
};
// The groups in common with a user.
struct CommonGroups {
  static constexpr char kName[] = "profile.common_groups";
  UserId user;
};
// The editing of a chat.
struct EditChat {
  static constexpr char kName[] = "profile.edit_chat";
  ChatId chat;
};
// The profile photos of a user; `chat` is the private chat.
struct Photos {
  static constexpr char kName[] = "profile.photos";
  UserId user;
  ChatId chat;
};
// The profile audios of a user.
struct Audios {
  static constexpr char kName[] = "profile.audios";
  UserId user;
};
// A flow sharing the own link.
struct ShareMyLink {
  static constexpr char kName[] = "profile.share_my_link";
};
// A flow choosing the personal channel; `hasChannel`: one is chosen now.
struct PickPersonalChannel {
  static constexpr char kName[] = "profile.pick_personal_channel";
  bool hasChannel = false;
};
// A flow choosing the main profile tab: `tab`, its TDLib class id, 0 for none.
struct PickMainTab {
  static constexpr char kName[] = "profile.pick_main_tab";
  std::int32_t tab = 0;
};
// The usernames page: of `supergroupId`, else the user's own.
struct Usernames {
  static constexpr char kName[] = "profile.usernames";
  std::optional<std::int64_t> supergroupId;
};

}  // namespace norvel::routes::profile
