#pragma once

#include "app/core/ids.h"

#include <QString>

#include <cstdint>
#include <optional>

// The administration screens the manage-chat hub and the supergroup settings open
// (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::admin {

// The members of `chat`, filtered: "recent", "admins", "restricted" or "banned".
struct Members {
  static constexpr char kName[] = "admin.members";
  ChatId chat;
  QString filter = QStringLiteral("recent");
};
struct WelcomeMessages {
  static constexpr char kName[] = "admin.welcome_messages";
  ChatId chat;
};
struct InviteLinks {
  static constexpr char kName[] = "admin.invite_links";
  ChatId chat;
};
struct JoinRequests {
  static constexpr char kName[] = "admin.join_requests";
  ChatId chat;
};
struct Reactions {
  static constexpr char kName[] = "admin.reactions";
  ChatId chat;
};
// A flow choosing the discussion group of `chat`; `hasLinked`: it has one now.
struct DiscussionGroup {
  static constexpr char kName[] = "admin.discussion_group";
  ChatId chat;
  bool hasLinked = false;
};
struct Statistics {
  static constexpr char kName[] = "admin.statistics";
  ChatId chat;
};
// The revenue of `owner` (a chat; none: the user's own) and, for a channel, of `chat`.
struct Revenue {
  static constexpr char kName[] = "admin.revenue";
  std::optional<ChatId> owner;
  std::optional<ChatId> chat;
};
// A flow switching the gift notifications of `chat` to `enabled`.
struct GiftNotifications {
  static constexpr char kName[] = "admin.gift_notifications";
  ChatId chat;
  bool enabled = false;
};
// The affiliate programs of the channel `chat`, or the user's own without one.
struct AffiliatePrograms {
  static constexpr char kName[] = "admin.affiliate_programs";
  std::optional<ChatId> chat;
};
struct Boosts {
  static constexpr char kName[] = "admin.boosts";
  ChatId chat;
};
struct EventLog {
  static constexpr char kName[] = "admin.event_log";
  ChatId chat;
};
struct GroupSettings {
  static constexpr char kName[] = "admin.group_settings";
  ChatId chat;
};
// A flow that completes when done: `count`, the boosts that lift the restrictions.
struct UnrestrictBoosts {
  static constexpr char kName[] = "admin.unrestrict_boosts";
  std::int64_t supergroupId = 0;
  std::int64_t count = 0;
};
// A flow that completes when done: `count`, the price of a message.
struct MessagePrice {
  static constexpr char kName[] = "admin.message_price";
  ChatId chat;
  std::int64_t count = 0;
};
// A flow that completes when done.
struct EmojiStatus {
  static constexpr char kName[] = "admin.emoji_status";
  ChatId chat;
};

}  // namespace norvel::routes::admin
