/*
 * Builds changed copies of immutable API objects. Each copyWith copy-constructs a new instance,
 * writes to it while it is still private to the call, and returns it as a pointer to const, so
 * holders of the source see no change. Copying a pointer field copies only the pointer, which is
 * why nested objects end up shared. Groups with a Changes record go through setIfGiven; the others
 * assign their arguments unconditionally.
 */
#include "tdlib_ex/extensions/extensions.h"

#include <memory>
#include <utility>

namespace td_api {
namespace {

// Tests whether a value is present, not what it is: an unreadCount of 0 overwrites 5, while an
// empty optional leaves the 5.
template <class T, class V>
void setIfGiven(T& field, const std::optional<V>& value) {
  if (value) field = *value;
}

// Object fields have no optional around them, so here a null pointer stands for "not given".
template <class T>
void setIfGiven(std::shared_ptr<const T>& field, const std::shared_ptr<const T>& value) {
  if (value) field = value;
}

}  // namespace

Message::Ptr MessageExtensions::copyWith(const Message& source, const Changes& changes) {
  auto copy = std::make_shared<Message>(source);
  setIfGiven(copy->content, changes.content);
  setIfGiven(copy->editDate, changes.editDate);
  setIfGiven(copy->isPinned, changes.isPinned);
  return copy;
}

// Unlike the Changes groups, a null `status` is stored and replaces the source's status.
User::Ptr UserExtensions::copyWith(const User& source, UserStatus::Ptr status) {
  auto copy = std::make_shared<User>(source);
  copy->status = std::move(status);
  return copy;
}

// A field added to Changes has no effect until it also gets a line here. The fields are
// independent: new positions, for example, do not alter chatLists.
Chat::Ptr ChatExtensions::copyWith(const Chat& source, const Changes& changes) {
  auto copy = std::make_shared<Chat>(source);
  setIfGiven(copy->chatLists, changes.chatLists);
  setIfGiven(copy->clientData, changes.clientData);
  setIfGiven(copy->hasScheduledMessages, changes.hasScheduledMessages);
  setIfGiven(copy->isMarkedAsUnread, changes.isMarkedAsUnread);
  setIfGiven(copy->isTranslatable, changes.isTranslatable);
  setIfGiven(copy->lastReadInboxMessageId, changes.lastReadInboxMessageId);
  setIfGiven(copy->lastReadOutboxMessageId, changes.lastReadOutboxMessageId);
  setIfGiven(copy->notificationSettings, changes.notificationSettings);
  setIfGiven(copy->permissions, changes.permissions);
  setIfGiven(copy->positions, changes.positions);
  setIfGiven(copy->replyMarkupMessageId, changes.replyMarkupMessageId);
  setIfGiven(copy->title, changes.title);
  setIfGiven(copy->unreadCount, changes.unreadCount);
  setIfGiven(copy->unreadMentionCount, changes.unreadMentionCount);
  setIfGiven(copy->unreadPollVoteCount, changes.unreadPollVoteCount);
  setIfGiven(copy->unreadReactionCount, changes.unreadReactionCount);
  setIfGiven(copy->videoChat, changes.videoChat);
  setIfGiven(copy->viewAsTopics, changes.viewAsTopics);
  return copy;
}

MessageSendOptions::Ptr MessageSendOptionsExtensions::copyWith(const MessageSendOptions& source,
                                                               const Changes& changes) {
  auto copy = std::make_shared<MessageSendOptions>(source);
  setIfGiven(copy->disableNotification, changes.disableNotification);
  setIfGiven(copy->schedulingState, changes.schedulingState);
  setIfGiven(copy->suggestedPostInfo, changes.suggestedPostInfo);
  return copy;
}

// Both fields change together because TDLib ignores mute_for while use_default_mute_for is true. A
// muteFor of 0 therefore unmutes the chat explicitly instead of returning it to the default.
ChatNotificationSettings::Ptr ChatNotificationSettingsExtensions::copyWith(const ChatNotificationSettings& source,
                                                                           std::int64_t muteFor) {
  auto copy = std::make_shared<ChatNotificationSettings>(source);
  copy->muteFor = muteFor;
  copy->useDefaultMuteFor = false;
  return copy;
}

ScopeNotificationSettings::Ptr ScopeNotificationSettingsExtensions::copyWith(const ScopeNotificationSettings& source,
                                                                             std::int64_t soundId) {
  auto copy = std::make_shared<ScopeNotificationSettings>(source);
  copy->soundId = soundId;
  return copy;
}

AutoDownloadSettings::Ptr AutoDownloadSettingsExtensions::copyWith(const AutoDownloadSettings& source) {
  auto copy = std::make_shared<AutoDownloadSettings>(source);
  copy->isAutoDownloadEnabled = false;
  return copy;
}

// Both names are replaced even when empty; the arguments are taken by value so that they can be
// moved in.
LanguagePackInfo::Ptr LanguagePackInfoExtensions::copyWith(const LanguagePackInfo& source, std::string name,
                                                           std::string nativeName) {
  auto copy = std::make_shared<LanguagePackInfo>(source);
  copy->name = std::move(name);
  copy->nativeName = std::move(nativeName);
  return copy;
}

// Only the list is replaced. The remaining fields still describe the source's answer, so they are
// not adjusted to a shorter or longer list.
InlineQueryResults::Ptr InlineQueryResultsExtensions::copyWith(const InlineQueryResults& source,
                                                               std::vector<InlineQueryResult::Ptr> results) {
  auto copy = std::make_shared<InlineQueryResults>(source);
  copy->results = std::move(results);
  return copy;
}

// As with inline results, nothing is recounted: a total carried by the source stays the same after
// messages are filtered out.
FoundMessages::Ptr FoundMessagesExtensions::copyWith(const FoundMessages& source, std::vector<Message::Ptr> messages) {
  auto copy = std::make_shared<FoundMessages>(source);
  copy->messages = std::move(messages);
  return copy;
}

}  // namespace td_api
