#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// What the chat administration screens and the chat profile send: member lists, member
// status and bans, chat settings, invite links, join requests and similar channels. A member
// is always addressed as a user. Failures pass on unchanged; nothing is retried or
// swallowed. UI thread only.
struct AdminActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  using Members = std::vector<std::shared_ptr<const td_api::ChatMember>>;

  // One page of members: `filter` is "admins", "restricted", "banned", "bots" or anything
  // else for all (searched by `query` in a supergroup). Fails before any request for a chat
  // that is neither a supergroup nor a basic group of the account.
  static QCoro::Task<Members> members(TelegramAccount& account, std::shared_ptr<const td_api::Chat> chat,
                                      std::string filter, std::string query);
  // One page of a supergroup's members from `offset`, as TDLib answers it (the page may be
  // shorter than `limit`; `total_count` says how many there are). Filter keys as above.
  static QCoro::Task<std::shared_ptr<const td_api::ChatMembers>> supergroupMembers(
      TelegramAccount& account, std::int64_t supergroupId, std::string filter, std::string query, std::int64_t offset,
      std::int64_t limit = 200);
  static QCoro::Task<std::shared_ptr<const td_api::SupergroupFullInfo>> supergroupInfo(TelegramAccount& account,
                                                                                       std::int64_t supergroupId);
  static QCoro::Task<std::shared_ptr<const td_api::BasicGroupFullInfo>> basicGroupInfo(TelegramAccount& account,
                                                                                       std::int64_t basicGroupId);
  static QCoro::Task<OkPtr> setMemberStatus(TelegramAccount& account, std::int64_t chatId, std::int64_t userId,
                                            std::shared_ptr<const td_api::ChatMemberStatus> status);
  // Bans for good and keeps the member's messages.
  static QCoro::Task<OkPtr> banMember(TelegramAccount& account, std::int64_t chatId, std::int64_t userId);
  static QCoro::Task<OkPtr> setSlowMode(TelegramAccount& account, std::int64_t chatId, std::int64_t delay);
  static QCoro::Task<OkPtr> setAutoDelete(TelegramAccount& account, std::int64_t chatId, std::int64_t seconds);
  static QCoro::Task<OkPtr> setDefaultPermissions(TelegramAccount& account, std::int64_t chatId,
                                                  std::shared_ptr<const td_api::ChatPermissions> permissions);
  static QCoro::Task<OkPtr> setSignMessages(TelegramAccount& account, std::int64_t supergroupId, bool showSender,
                                            bool signMessages);
  // The links made by `creatorId`, or by the account itself when none is given.
  static QCoro::Task<std::vector<std::shared_ptr<const td_api::ChatInviteLink>>> inviteLinks(
      TelegramAccount& account, std::int64_t chatId, std::optional<std::int64_t> creatorId, bool revoked = false);
  // A link that creates join requests has no member limit.
  static QCoro::Task<std::shared_ptr<const td_api::ChatInviteLink>> createInviteLink(
      TelegramAccount& account, std::int64_t chatId, std::int64_t expirationDate, bool createsJoinRequest,
      std::int64_t memberLimit, std::string name);
  static QCoro::Task<std::shared_ptr<const td_api::ChatInviteLinks>> revokeInviteLink(TelegramAccount& account,
                                                                                      std::int64_t chatId,
                                                                                      std::string link);
  static QCoro::Task<OkPtr> deleteRevokedInviteLink(TelegramAccount& account, std::int64_t chatId, std::string link);
  static QCoro::Task<std::shared_ptr<const td_api::ChatJoinRequests>> joinRequests(TelegramAccount& account,
                                                                                   std::int64_t chatId);
  static QCoro::Task<OkPtr> processJoinRequest(TelegramAccount& account, std::int64_t chatId, std::int64_t userId,
                                               bool approve);
  // The similar chats the account already holds, in TDLib's order; others are left out.
  static QCoro::Task<std::vector<std::shared_ptr<const td_api::Chat>>> similarChats(TelegramAccount& account,
                                                                                    std::int64_t chatId);
  static QCoro::Task<OkPtr> similarChatOpened(TelegramAccount& account, std::int64_t chatId, std::int64_t openedChatId);
};

struct TopicPage {
  std::int64_t offsetDate = 0;
  std::int64_t offsetMessageId = 0;
  std::int64_t offsetTopicId = 0;
};

// What the forum topic list sends. A topic is named by its info's chat and topic ids.
struct ForumActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  using TopicPtr = std::shared_ptr<const td_api::ForumTopicInfo>;

  static QCoro::Task<std::shared_ptr<const td_api::ForumTopics>> forumTopics(TelegramAccount& account,
                                                                             std::int64_t chatId, TopicPage page = {});
  static QCoro::Task<TopicPtr> createTopic(TelegramAccount& account, std::int64_t chatId, std::string name,
                                           std::int64_t iconColor, std::int64_t iconCustomEmojiId);
  // The icon stays as it is.
  static QCoro::Task<OkPtr> renameTopic(TelegramAccount& account, TopicPtr topic, std::string name);
  static QCoro::Task<OkPtr> setTopicClosed(TelegramAccount& account, TopicPtr topic, bool closed);
  static QCoro::Task<OkPtr> setTopicPinned(TelegramAccount& account, TopicPtr topic, bool pinned);
  static QCoro::Task<OkPtr> setGeneralTopicHidden(TelegramAccount& account, std::int64_t chatId, bool hidden);
  // 0 unmutes, 2147483647 mutes.
  static QCoro::Task<OkPtr> setTopicMuted(TelegramAccount& account, std::shared_ptr<const td_api::ForumTopic> topic,
                                          std::int64_t muteFor);
  static QCoro::Task<OkPtr> deleteTopic(TelegramAccount& account, TopicPtr topic);
  static QCoro::Task<OkPtr> unpinAllTopicMessages(TelegramAccount& account, TopicPtr topic);
  // Mentions first; the reactions only after that succeeded.
  static QCoro::Task<void> readTopicMentionsAndReactions(TelegramAccount& account, TopicPtr topic);
  static QCoro::Task<std::string> topicLink(TelegramAccount& account, TopicPtr topic);
};

}  // namespace norvel
