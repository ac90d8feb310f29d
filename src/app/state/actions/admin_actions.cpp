/*
 * Turns the administration of groups, channels and forum topics into TDLib requests, mostly one
 * request per method. Each goes through sent(), which ties the wait to the account's lifetime, and
 * the answer is returned as it is or reduced to the part callers need. No method keeps state or
 * changes the account's data itself. Arguments that are pointers or strings are taken by value, so
 * they live in the coroutine while it waits; the account is a reference, which is why the guard in
 * sent() matters.
 */
#include "app/state/actions/admin_actions.h"

#include "app/core/async/state_error.h"
#include "app/state/actions/action_support.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <set>

namespace norvel {
namespace {

using actions_detail::sent;
using namespace td_api;

// TDLib names a member by a sender, which can be a user or a chat; the methods here that use this
// act on users only.
std::shared_ptr<const MessageSenderUser> member(std::int64_t userId) {
  return std::make_shared<MessageSenderUser>(userId);
}

// A known key wins over the text: "admins" and "bots" ignore `query`, "restricted" and "banned"
// search within their group. With any other key, "ann" searches all members for it and an empty
// query lists the recent ones.
std::shared_ptr<const SupergroupMembersFilter> supergroupFilter(const std::string& key, const std::string& query) {
  if (key == "admins") return std::make_shared<SupergroupMembersFilterAdministrators>();
  if (key == "restricted") return std::make_shared<SupergroupMembersFilterRestricted>(query);
  if (key == "banned") return std::make_shared<SupergroupMembersFilterBanned>(query);
  if (key == "bots") return std::make_shared<SupergroupMembersFilterBots>();
  if (!query.empty()) return std::make_shared<SupergroupMembersFilterSearch>(query);
  return std::make_shared<SupergroupMembersFilterRecent>();
}

}  // namespace

// A supergroup is filtered by the server, and without an offset or limit the request's defaults
// decide how many members come back; supergroupMembers() is the one to page with. A basic group's
// list comes whole from its full info, where only the key "admins" narrows it and `query` has no
// effect.
QCoro::Task<AdminActions::Members> AdminActions::members(TelegramAccount& account, std::shared_ptr<const Chat> chat,
                                                         std::string filter, std::string query) {
  if (const auto supergroup = account.supergroupOf(*chat)) {
    co_return (co_await sent(account, GetSupergroupMembers(supergroup->id, supergroupFilter(filter, query))))->members;
  }
  const auto group = account.basicGroupOf(*chat);
  if (!group) throw StateError("chat " + std::to_string(chat->id) + " is neither a supergroup nor a basic group");
  const auto info = co_await sent(account, GetBasicGroupFullInfo(group->id));
  if (filter != "admins") co_return info->members;

  // The administrators' answer holds another type than the member list, so it only supplies ids to
  // pick member entries by. With members 10, 20, 30 and administrator 20, the entry of 20 is
  // returned, in the order of the member list.
  const auto admins = co_await sent(account, GetChatAdministrators(chat->id));
  std::set<std::int64_t> adminIds;
  for (const auto& admin : admins->administrators) adminIds.insert(admin->userId);
  Members result;
  for (const auto& entry : info->members) {
    // Null entries and members that are not users have no user id to compare and are left out.
    const auto* user = entry ? dynamic_cast<const MessageSenderUser*>(entry->memberId.get()) : nullptr;
    if (user && adminIds.contains(user->userId)) result.push_back(entry);
  }
  co_return result;
}

// Takes a supergroup id and not a chat id: TDLib's chat -1001234567890 is supergroup 1234567890.
// For the next page, `offset` is the number of members to skip: 0 with a limit of 50, then 50.
QCoro::Task<std::shared_ptr<const ChatMembers>> AdminActions::supergroupMembers(TelegramAccount& account,
                                                                                std::int64_t supergroupId,
                                                                                std::string filter, std::string query,
                                                                                std::int64_t offset,
                                                                                std::int64_t limit) {
  co_return co_await sent(account, GetSupergroupMembers(supergroupId, supergroupFilter(filter, query), offset, limit));
}

QCoro::Task<std::shared_ptr<const SupergroupFullInfo>> AdminActions::supergroupInfo(TelegramAccount& account,
                                                                                    std::int64_t supergroupId) {
  co_return co_await sent(account, GetSupergroupFullInfo(supergroupId));
}

// Takes the basic group's own id, which is positive: chat -123 is basic group 123.
QCoro::Task<std::shared_ptr<const BasicGroupFullInfo>> AdminActions::basicGroupInfo(TelegramAccount& account,
                                                                                    std::int64_t basicGroupId) {
  co_return co_await sent(account, GetBasicGroupFullInfo(basicGroupId));
}

// `status` is the member's complete new status, so an administrator's or a restricted member's
// rights must all be filled in, not just the changed one.
QCoro::Task<AdminActions::OkPtr> AdminActions::setMemberStatus(TelegramAccount& account, std::int64_t chatId,
                                                               std::int64_t userId,
                                                               std::shared_ptr<const ChatMemberStatus> status) {
  co_return co_await sent(account, SetChatMemberStatus(chatId, member(userId), status));
}

// Passes neither an end date nor the choice to delete the user's messages, so the request's
// defaults apply to both.
QCoro::Task<AdminActions::OkPtr> AdminActions::banMember(TelegramAccount& account, std::int64_t chatId,
                                                         std::int64_t userId) {
  co_return co_await sent(account, BanChatMember(chatId, member(userId)));
}

// `delay` is in seconds and 0 turns slow mode off. The server accepts only certain steps, and the
// value is passed on unchecked.
QCoro::Task<AdminActions::OkPtr> AdminActions::setSlowMode(TelegramAccount& account, std::int64_t chatId,
                                                           std::int64_t delay) {
  co_return co_await sent(account, SetChatSlowModeDelay(chatId, delay));
}

// In seconds, with 0 for no deletion; one day is 86400.
QCoro::Task<AdminActions::OkPtr> AdminActions::setAutoDelete(TelegramAccount& account, std::int64_t chatId,
                                                             std::int64_t seconds) {
  co_return co_await sent(account, SetChatMessageAutoDeleteTime(chatId, seconds));
}

// Replaces the whole set of permissions, so a caller changing one of them starts from the chat's
// present set.
QCoro::Task<AdminActions::OkPtr> AdminActions::setDefaultPermissions(
    TelegramAccount& account, std::int64_t chatId, std::shared_ptr<const ChatPermissions> permissions) {
  co_return co_await sent(account, SetChatPermissions(chatId, permissions));
}

QCoro::Task<AdminActions::OkPtr> AdminActions::setSignMessages(TelegramAccount& account, std::int64_t supergroupId,
                                                               bool showSender, bool signMessages) {
  // The request takes the two flags in the opposite order to this method. Both are bool, so a
  // mix-up would compile and swap the settings.
  co_return co_await sent(account, ToggleSupergroupSignMessages(supergroupId, signMessages, showSender));
}

QCoro::Task<std::vector<std::shared_ptr<const ChatInviteLink>>> AdminActions::inviteLinks(
    TelegramAccount& account, std::int64_t chatId, std::optional<std::int64_t> creatorId, bool revoked) {
  // TDLib lists links by their creator, so without one the account's own user is asked for. No
  // offset is passed, so the answer is the first page.
  const std::int64_t creator = creatorId ? *creatorId : account.myId().value();
  co_return (co_await sent(account, GetChatInviteLinks(chatId, creator, revoked)))->inviteLinks;
}

QCoro::Task<std::shared_ptr<const ChatInviteLink>> AdminActions::createInviteLink(
    TelegramAccount& account, std::int64_t chatId, std::int64_t expirationDate, bool createsJoinRequest,
    std::int64_t memberLimit, std::string name) {
  // TDLib does not allow a member limit on a link whose users need approval, so the limit is
  // dropped there: 50 is sent as 50 without join requests and as 0 with them.
  co_return co_await sent(account, CreateChatInviteLink(chatId, name, expirationDate,
                                                        createsJoinRequest ? 0 : memberLimit, createsJoinRequest));
}

// Returns a list because revoking a primary link also yields the new primary link that replaces
// it.
QCoro::Task<std::shared_ptr<const ChatInviteLinks>> AdminActions::revokeInviteLink(TelegramAccount& account,
                                                                                   std::int64_t chatId,
                                                                                   std::string link) {
  co_return co_await sent(account, RevokeChatInviteLink(chatId, link));
}

// Works on a link that is already revoked; an active one goes through revokeInviteLink() first.
QCoro::Task<AdminActions::OkPtr> AdminActions::deleteRevokedInviteLink(TelegramAccount& account, std::int64_t chatId,
                                                                       std::string link) {
  co_return co_await sent(account, DeleteRevokedChatInviteLink(chatId, link));
}

// Names no invite link and no search text, so the requests are not narrowed to one link.
QCoro::Task<std::shared_ptr<const ChatJoinRequests>> AdminActions::joinRequests(TelegramAccount& account,
                                                                                std::int64_t chatId) {
  co_return co_await sent(account, GetChatJoinRequests(chatId));
}

// With `approve` false the request is declined, which also settles it.
QCoro::Task<AdminActions::OkPtr> AdminActions::processJoinRequest(TelegramAccount& account, std::int64_t chatId,
                                                                  std::int64_t userId, bool approve) {
  co_return co_await sent(account, ProcessChatJoinRequest(chatId, userId, approve));
}

QCoro::Task<std::vector<std::shared_ptr<const Chat>>> AdminActions::similarChats(TelegramAccount& account,
                                                                                 std::int64_t chatId) {
  const auto similar = co_await sent(account, GetChatSimilarChats(chatId));
  std::vector<std::shared_ptr<const Chat>> chats;
  for (const std::int64_t id : similar->chatIds) {
    // The answer holds ids only. An id the account has no chat for is skipped, so the result can
    // be shorter: 5, 7, 9 with 7 unknown gives the chats 5 and 9.
    if (const auto* chat = account.chats.find(id)) chats.push_back(*chat);
  }
  co_return chats;
}

// `chatId` is the chat whose suggestions were shown, `openedChatId` the one picked from them. Both
// have the same type, so the order needs care.
QCoro::Task<AdminActions::OkPtr> AdminActions::similarChatOpened(TelegramAccount& account, std::int64_t chatId,
                                                                 std::int64_t openedChatId) {
  co_return co_await sent(account, OpenChatSimilarChat(chatId, openedChatId));
}

// ---- Forums ----

QCoro::Task<std::shared_ptr<const ForumTopics>> ForumActions::forumTopics(TelegramAccount& account, std::int64_t chatId,
                                                                          TopicPage page) {
  // The three offsets together mark one position in the list, so they have to come from the same
  // previous answer.
  co_return co_await sent(account, GetForumTopics(chatId, page.offsetDate, page.offsetMessageId, page.offsetTopicId));
}

// The colour is settled here, as editing a topic can change its name and custom emoji but not its
// colour. An `iconCustomEmojiId` of 0 means no custom emoji.
QCoro::Task<ForumActions::TopicPtr> ForumActions::createTopic(TelegramAccount& account, std::int64_t chatId,
                                                              std::string name, std::int64_t iconColor,
                                                              std::int64_t iconCustomEmojiId) {
  co_return co_await sent(
      account, CreateForumTopic(chatId, name, std::make_shared<ForumTopicIcon>(iconColor, iconCustomEmojiId)));
}

QCoro::Task<ForumActions::OkPtr> ForumActions::renameTopic(TelegramAccount& account, TopicPtr topic, std::string name) {
  // Only the name is passed; TDLib leaves the icon alone unless the request's own flag asks for a
  // change.
  co_return co_await sent(account, EditForumTopic(topic->chatId, topic->forumTopicId, name));
}

QCoro::Task<ForumActions::OkPtr> ForumActions::setTopicClosed(TelegramAccount& account, TopicPtr topic, bool closed) {
  co_return co_await sent(account, ToggleForumTopicIsClosed(topic->chatId, topic->forumTopicId, closed));
}

QCoro::Task<ForumActions::OkPtr> ForumActions::setTopicPinned(TelegramAccount& account, TopicPtr topic, bool pinned) {
  co_return co_await sent(account, ToggleForumTopicIsPinned(topic->chatId, topic->forumTopicId, pinned));
}

// Needs no topic, as a forum has a single General topic.
QCoro::Task<ForumActions::OkPtr> ForumActions::setGeneralTopicHidden(TelegramAccount& account, std::int64_t chatId,
                                                                     bool hidden) {
  co_return co_await sent(account, ToggleGeneralForumTopicIsHidden(chatId, hidden));
}

// Takes the full topic, not just its info as the neighbouring methods do, because the present
// notification settings are needed too. The request carries a complete settings object, so it is
// built from those and the new mute time in seconds: 3600 for an hour, 0 for no muting.
QCoro::Task<ForumActions::OkPtr> ForumActions::setTopicMuted(TelegramAccount& account,
                                                             std::shared_ptr<const ForumTopic> topic,
                                                             std::int64_t muteFor) {
  auto settings = ChatNotificationSettingsExtensions::copyWith(*topic->notificationSettings, muteFor);
  co_return co_await sent(account,
                          SetForumTopicNotificationSettings(topic->info->chatId, topic->info->forumTopicId, settings));
}

// Deletes the topic's messages with it; setTopicClosed() is the step that keeps them.
QCoro::Task<ForumActions::OkPtr> ForumActions::deleteTopic(TelegramAccount& account, TopicPtr topic) {
  co_return co_await sent(account, DeleteForumTopic(topic->chatId, topic->forumTopicId));
}

QCoro::Task<ForumActions::OkPtr> ForumActions::unpinAllTopicMessages(TelegramAccount& account, TopicPtr topic) {
  co_return co_await sent(account, UnpinAllForumTopicMessages(topic->chatId, topic->forumTopicId));
}

QCoro::Task<void> ForumActions::readTopicMentionsAndReactions(TelegramAccount& account, TopicPtr topic) {
  // The two kinds are separate requests, sent in turn: if the first ends in an exception, the
  // second is not sent and the reactions stay unread.
  co_await sent(account, ReadAllForumTopicMentions(topic->chatId, topic->forumTopicId));
  co_await sent(account, ReadAllForumTopicReactions(topic->chatId, topic->forumTopicId));
}

QCoro::Task<std::string> ForumActions::topicLink(TelegramAccount& account, TopicPtr topic) {
  // Keeps only the link's text from the answer, which also tells whether the link is public.
  co_return (co_await sent(account, GetForumTopicLink(topic->chatId, topic->forumTopicId)))->link;
}

}  // namespace norvel
