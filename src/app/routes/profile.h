#pragma once

#include "app/core/ids.h"
#include "app/widgets/destinations.h"

#include <QVariantMap>

// The profile and the screens its rows open (each row shows only once its screen is registered).
// The names open through openDestination (widgets/destinations.h); each says the parameters its
// factory reads.
namespace norvel::routes::profile {

// The chat's profile: "chat_id".
inline constexpr char kChatInfo[] = "profile.chat_info";
// The manage-chat hub: "chat_id".
inline constexpr char kManage[] = "profile.manage";
// The gifts of a user: "user_id".
inline constexpr char kOwnerGifts[] = "profile.owner_gifts";
// The stories of a chat: "chat_id", "may_manage" (bool).
inline constexpr char kStories[] = "profile.stories";
// The boosting of a chat: "chat_id".
inline constexpr char kBoost[] = "profile.boost";
// The groups in common with a user: "user_id".
inline constexpr char kCommonGroups[] = "profile.common_groups";
// The editing of a chat: "chat_id".
inline constexpr char kEditChat[] = "profile.edit_chat";
// The profile photos of a user: "user_id" and "chat_id" (the private chat).
inline constexpr char kPhotos[] = "profile.photos";
// The profile audios of a user: "user_id".
inline constexpr char kAudios[] = "profile.audios";
// A flow sharing the own link; no parameters.
inline constexpr char kShareMyLink[] = "profile.share_my_link";
// A flow choosing the personal channel: "has_channel" (bool).
inline constexpr char kPickPersonalChannel[] = "profile.pick_personal_channel";
// A flow choosing the main profile tab: "tab" (its TDLib class id, 0 for none).
inline constexpr char kPickMainTab[] = "profile.pick_main_tab";
// The usernames page: "user_id" (the own usernames) or "supergroup_id".
inline constexpr char kUsernames[] = "profile.usernames";

// Opens the profile of `chat` (kChatInfo); yields what the page closes with.
inline QCoro::Task<std::optional<std::any>> openChatInfo(QWidget* from, ChatId chat) {
  return openDestination(from, kChatInfo, {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}});
}
// Opens the profile audios of `user` (kAudios).
inline QCoro::Task<std::optional<std::any>> openAudios(QWidget* from, UserId user) {
  return openDestination(from, kAudios, {{QStringLiteral("user_id"), QVariant::fromValue<qint64>(user.value())}});
}

}  // namespace norvel::routes::profile
