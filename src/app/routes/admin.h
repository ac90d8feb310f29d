#pragma once

// The administration screens the manage-chat hub and the supergroup settings open. The names open
// through openDestination (widgets/destinations.h); each says the parameters its factory reads.
namespace norvel::routes::admin {

// "chat_id"; "filter": "recent", "admins", "restricted" or "banned".
inline constexpr char kMembers[] = "admin.members";
// "chat_id".
inline constexpr char kWelcomeMessages[] = "admin.welcome_messages";
// "chat_id".
inline constexpr char kInviteLinks[] = "admin.invite_links";
// "chat_id".
inline constexpr char kJoinRequests[] = "admin.join_requests";
// "chat_id".
inline constexpr char kReactions[] = "admin.reactions";
// A flow: "chat_id", "has_linked".
inline constexpr char kDiscussionGroup[] = "admin.discussion_group";
// "chat_id".
inline constexpr char kStatistics[] = "admin.statistics";
// "owner_chat_id" and, for a channel, "chat_id".
inline constexpr char kRevenue[] = "admin.revenue";
// A flow: "chat_id", "enabled".
inline constexpr char kGiftNotifications[] = "admin.gift_notifications";
// "chat_id".
inline constexpr char kAffiliatePrograms[] = "admin.affiliate_programs";
// "chat_id".
inline constexpr char kBoosts[] = "admin.boosts";
// "chat_id".
inline constexpr char kEventLog[] = "admin.event_log";
// "chat_id".
inline constexpr char kGroupSettings[] = "admin.group_settings";
// A flow that completes when done: "supergroup_id", "count" (the boosts that lift the
// restrictions).
inline constexpr char kUnrestrictBoosts[] = "admin.unrestrict_boosts";
// A flow that completes when done: "chat_id", "count" (the price of a message).
inline constexpr char kMessagePrice[] = "admin.message_price";
// A flow that completes when done: "chat_id".
inline constexpr char kEmojiStatus[] = "admin.emoji_status";

}  // namespace norvel::routes::admin
