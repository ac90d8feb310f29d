#pragma once

#include "tdlib_ex/td_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Copy operations: a new value of the class with a few fields changed. The source is never
// changed; every other field, nested objects and lists included, is shared with it (they
// are immutable). Nothing is checked: a given value is taken as it is. Any thread.
//
// The groups with a `Changes` record take only the fields given: a field left out, or given
// as nullptr, keeps the source's value, so these copies never set a field to none (that
// is what the JSON patch is for). Zero, false and empty values are values like any other.
namespace td_api {

struct MessageExtensions {
  struct Changes {
    MessageContent::Ptr content;
    std::optional<std::int64_t> editDate;
    std::optional<bool> isPinned;
  };
  static Message::Ptr copyWith(const Message& source, const Changes& changes = {});
};

struct UserExtensions {
  static User::Ptr copyWith(const User& source, UserStatus::Ptr status);
};

struct ChatExtensions {
  struct Changes {
    std::optional<std::vector<ChatList::Ptr>> chatLists;
    std::optional<std::string> clientData;
    std::optional<bool> hasScheduledMessages;
    std::optional<bool> isMarkedAsUnread;
    std::optional<bool> isTranslatable;
    std::optional<std::int64_t> lastReadInboxMessageId;
    std::optional<std::int64_t> lastReadOutboxMessageId;
    ChatNotificationSettings::Ptr notificationSettings;
    ChatPermissions::Ptr permissions;
    std::optional<std::vector<ChatPosition::Ptr>> positions;
    std::optional<std::int64_t> replyMarkupMessageId;
    std::optional<std::string> title;
    std::optional<std::int64_t> unreadCount;
    std::optional<std::int64_t> unreadMentionCount;
    std::optional<std::int64_t> unreadPollVoteCount;
    std::optional<std::int64_t> unreadReactionCount;
    VideoChat::Ptr videoChat;
    std::optional<bool> viewAsTopics;
  };
  static Chat::Ptr copyWith(const Chat& source, const Changes& changes = {});
};

struct MessageSendOptionsExtensions {
  struct Changes {
    std::optional<bool> disableNotification;
    MessageSchedulingState::Ptr schedulingState;
    InputSuggestedPostInfo::Ptr suggestedPostInfo;
  };
  static MessageSendOptions::Ptr copyWith(const MessageSendOptions& source, const Changes& changes = {});
};

struct ChatNotificationSettingsExtensions {
  // Also stops using the default mute time.
  static ChatNotificationSettings::Ptr copyWith(const ChatNotificationSettings& source, std::int64_t muteFor);
};

struct ScopeNotificationSettingsExtensions {
  static ScopeNotificationSettings::Ptr copyWith(const ScopeNotificationSettings& source, std::int64_t soundId);
};

struct AutoDownloadSettingsExtensions {
  // The same settings with automatic download switched off.
  static AutoDownloadSettings::Ptr copyWith(const AutoDownloadSettings& source);
};

struct LanguagePackInfoExtensions {
  static LanguagePackInfo::Ptr copyWith(const LanguagePackInfo& source, std::string name, std::string nativeName);
};

struct InlineQueryResultsExtensions {
  static InlineQueryResults::Ptr copyWith(const InlineQueryResults& source,
                                          std::vector<InlineQueryResult::Ptr> results);
};

struct FoundMessagesExtensions {
  static FoundMessages::Ptr copyWith(const FoundMessages& source, std::vector<Message::Ptr> messages);
};

}  // namespace td_api
