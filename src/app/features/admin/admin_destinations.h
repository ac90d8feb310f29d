#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The administration screens the manage-chat hub opens by name; each takes "chat_id". The
// hub offers a row only once its screen is registered, so the areas that build them add them
// here by name. The member lists take "filter" too ("recent", "admins", "restricted",
// "banned"); the discussion-group choice takes "has_linked" and the gift-notification switch
// "enabled" (both are flows, not pages); the revenue screen takes "owner_chat_id" and, for a
// channel, "chat_id".
namespace admin_destination {
inline const QString members = QStringLiteral("admin.members");
inline const QString welcomeMessages = QStringLiteral("admin.welcome_messages");
inline const QString inviteLinks = QStringLiteral("admin.invite_links");
inline const QString joinRequests = QStringLiteral("admin.join_requests");
inline const QString reactions = QStringLiteral("admin.reactions");
inline const QString discussionGroup = QStringLiteral("admin.discussion_group");
inline const QString statistics = QStringLiteral("admin.statistics");
inline const QString revenue = QStringLiteral("admin.revenue");
inline const QString giftNotifications = QStringLiteral("admin.gift_notifications");
inline const QString affiliatePrograms = QStringLiteral("admin.affiliate_programs");
inline const QString boosts = QStringLiteral("admin.boosts");
inline const QString eventLog = QStringLiteral("admin.event_log");
inline const QString groupSettings = QStringLiteral("admin.group_settings");
// What the supergroup settings open by name, each a flow that completes when it is done: the
// boosts that lift the restrictions ("supergroup_id", "count"), the price of a message
// ("chat_id", "count") and the emoji status ("chat_id").
inline const QString unrestrictBoosts = QStringLiteral("admin.unrestrict_boosts");
inline const QString messagePrice = QStringLiteral("admin.message_price");
inline const QString emojiStatus = QStringLiteral("admin.emoji_status");
}  // namespace admin_destination

// Registers the hub under the profile's "manage" name and the member lists.
void addAdminDestinations(DestinationTable& table);

}  // namespace norvel
