#include "app/state/telegram/telegram_account.h"

#include "app/core/async/task_helpers.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace norvel {

namespace {

using td_api::Json;

enum class Kind {
  // Chat field updates
  ChatTitle, ChatPhoto, ChatBackground, ChatTheme, ChatBusinessBotManageBar, ChatActionBar, ChatPermissions,
  ChatVideoChat, ChatLastMessage, ChatPosition, ChatAddedToList, ChatRemovedFromList, ChatReadInbox,
  ChatReadOutbox, ChatUnreadMentionCount, ChatUnreadReactionCount, ChatUnreadPollVoteCount,
  ChatNotificationSettings, ChatDraftMessage, ChatHasScheduledMessages, ChatIsMarkedAsUnread, ChatViewAsTopics,
  ChatIsTranslatable, ChatReplyMarkup, ChatOnlineMemberCount,
  // Account-wide updates
  AuthorizationState, Option, ReactionNotificationSettings, AttachmentMenuBots, ConnectionState,
  WebBrowserSettings, TermsOfService, SuggestedActions, Community, AutosaveSettings, NewChat, EmojiChatThemes,
  UnconfirmedSession, ActiveEmojiReactions, AccentColors, ProfileAccentColors, ScopeNotificationSettings,
  DirectMessagesChatTopic, ChatActiveStories, ChatAction, User, UserStatus, SecretChat, BasicGroup, Supergroup,
  File, ContactCloseBirthdays, ChatFolders, UnreadMessageCount, TextCompositionStyles, ChatWelcomeMessages,
  QuickReplyShortcut, QuickReplyShortcuts, QuickReplyShortcutDeleted, PendingMessage, StopMessageDraft,
  // Message events
  NewMessage, MessageSendSucceeded, MessageContent, MessageEdited, DeleteMessages, MessagePassedOn,
  // Call events
  CallEvent,
};

const std::unordered_map<std::string_view, Kind>& kinds() {
  static const std::unordered_map<std::string_view, Kind> table{
      {td_api::UpdateChatTitle::kTypeName, Kind::ChatTitle},
      {td_api::UpdateChatPhoto::kTypeName, Kind::ChatPhoto},
      {td_api::UpdateChatBackground::kTypeName, Kind::ChatBackground},
      {td_api::UpdateChatTheme::kTypeName, Kind::ChatTheme},
      {td_api::UpdateChatBusinessBotManageBar::kTypeName, Kind::ChatBusinessBotManageBar},
      {td_api::UpdateChatActionBar::kTypeName, Kind::ChatActionBar},
      {td_api::UpdateChatPermissions::kTypeName, Kind::ChatPermissions},
      {td_api::UpdateChatVideoChat::kTypeName, Kind::ChatVideoChat},
      {td_api::UpdateChatLastMessage::kTypeName, Kind::ChatLastMessage},
      {td_api::UpdateChatPosition::kTypeName, Kind::ChatPosition},
      {td_api::UpdateChatAddedToList::kTypeName, Kind::ChatAddedToList},
      {td_api::UpdateChatRemovedFromList::kTypeName, Kind::ChatRemovedFromList},
      {td_api::UpdateChatReadInbox::kTypeName, Kind::ChatReadInbox},
      {td_api::UpdateChatReadOutbox::kTypeName, Kind::ChatReadOutbox},
      {td_api::UpdateChatUnreadMentionCount::kTypeName, Kind::ChatUnreadMentionCount},
      {td_api::UpdateChatUnreadReactionCount::kTypeName, Kind::ChatUnreadReactionCount},
      {td_api::UpdateChatUnreadPollVoteCount::kTypeName, Kind::ChatUnreadPollVoteCount},
      {td_api::UpdateChatNotificationSettings::kTypeName, Kind::ChatNotificationSettings},
      {td_api::UpdateChatDraftMessage::kTypeName, Kind::ChatDraftMessage},
      {td_api::UpdateChatHasScheduledMessages::kTypeName, Kind::ChatHasScheduledMessages},
      {td_api::UpdateChatIsMarkedAsUnread::kTypeName, Kind::ChatIsMarkedAsUnread},
      {td_api::UpdateChatViewAsTopics::kTypeName, Kind::ChatViewAsTopics},
      {td_api::UpdateChatIsTranslatable::kTypeName, Kind::ChatIsTranslatable},
      {td_api::UpdateChatReplyMarkup::kTypeName, Kind::ChatReplyMarkup},
      {td_api::UpdateChatOnlineMemberCount::kTypeName, Kind::ChatOnlineMemberCount},
      {td_api::UpdateAuthorizationState::kTypeName, Kind::AuthorizationState},
      {td_api::UpdateOption::kTypeName, Kind::Option},
      {td_api::UpdateReactionNotificationSettings::kTypeName, Kind::ReactionNotificationSettings},
      {td_api::UpdateAttachmentMenuBots::kTypeName, Kind::AttachmentMenuBots},
      {td_api::UpdateConnectionState::kTypeName, Kind::ConnectionState},
      {td_api::UpdateWebBrowserSettings::kTypeName, Kind::WebBrowserSettings},
      {td_api::UpdateTermsOfService::kTypeName, Kind::TermsOfService},
      {td_api::UpdateSuggestedActions::kTypeName, Kind::SuggestedActions},
      {td_api::UpdateCommunity::kTypeName, Kind::Community},
      {td_api::UpdateAutosaveSettings::kTypeName, Kind::AutosaveSettings},
      {td_api::UpdateNewChat::kTypeName, Kind::NewChat},
      {td_api::UpdateEmojiChatThemes::kTypeName, Kind::EmojiChatThemes},
      {td_api::UpdateUnconfirmedSession::kTypeName, Kind::UnconfirmedSession},
      {td_api::UpdateActiveEmojiReactions::kTypeName, Kind::ActiveEmojiReactions},
      {td_api::UpdateAccentColors::kTypeName, Kind::AccentColors},
      {td_api::UpdateProfileAccentColors::kTypeName, Kind::ProfileAccentColors},
      {td_api::UpdateScopeNotificationSettings::kTypeName, Kind::ScopeNotificationSettings},
      {td_api::UpdateDirectMessagesChatTopic::kTypeName, Kind::DirectMessagesChatTopic},
      {td_api::UpdateChatActiveStories::kTypeName, Kind::ChatActiveStories},
      {td_api::UpdateChatAction::kTypeName, Kind::ChatAction},
      {td_api::UpdateUser::kTypeName, Kind::User},
      {td_api::UpdateUserStatus::kTypeName, Kind::UserStatus},
      {td_api::UpdateSecretChat::kTypeName, Kind::SecretChat},
      {td_api::UpdateBasicGroup::kTypeName, Kind::BasicGroup},
      {td_api::UpdateSupergroup::kTypeName, Kind::Supergroup},
      {td_api::UpdateFile::kTypeName, Kind::File},
      {td_api::UpdateContactCloseBirthdays::kTypeName, Kind::ContactCloseBirthdays},
      {td_api::UpdateChatFolders::kTypeName, Kind::ChatFolders},
      {td_api::UpdateUnreadMessageCount::kTypeName, Kind::UnreadMessageCount},
      {td_api::UpdateTextCompositionStyles::kTypeName, Kind::TextCompositionStyles},
      {td_api::UpdateChatWelcomeMessages::kTypeName, Kind::ChatWelcomeMessages},
      {td_api::UpdateQuickReplyShortcut::kTypeName, Kind::QuickReplyShortcut},
      {td_api::UpdateQuickReplyShortcuts::kTypeName, Kind::QuickReplyShortcuts},
      {td_api::UpdateQuickReplyShortcutDeleted::kTypeName, Kind::QuickReplyShortcutDeleted},
      {td_api::UpdatePendingMessage::kTypeName, Kind::PendingMessage},
      {td_api::UpdateStopMessageDraft::kTypeName, Kind::StopMessageDraft},
      {td_api::UpdateNewMessage::kTypeName, Kind::NewMessage},
      {td_api::UpdateMessageSendSucceeded::kTypeName, Kind::MessageSendSucceeded},
      {td_api::UpdateMessageContent::kTypeName, Kind::MessageContent},
      {td_api::UpdateMessageEdited::kTypeName, Kind::MessageEdited},
      {td_api::UpdateDeleteMessages::kTypeName, Kind::DeleteMessages},
      {td_api::UpdateMessageSendFailed::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateMessageInteractionInfo::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateMessageIsPinned::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateMessageSendAcknowledged::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateSavedMessagesTopic::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateSavedMessagesTags::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateQuickReplyShortcutMessages::kTypeName, Kind::MessagePassedOn},
      {td_api::UpdateCall::kTypeName, Kind::CallEvent},
      {td_api::UpdateNewCallSignalingData::kTypeName, Kind::CallEvent},
      {td_api::UpdateGroupCall::kTypeName, Kind::CallEvent},
      {td_api::UpdateGroupCallParticipant::kTypeName, Kind::CallEvent},
      {td_api::UpdateNewGroupCallMessage::kTypeName, Kind::CallEvent},
      {td_api::UpdateGroupCallMessagesDeleted::kTypeName, Kind::CallEvent},
  };
  return table;
}

template <typename T>
const T& as(const td_api::TdObject& object) {
  return static_cast<const T&>(object);
}

// The sender id of chat actions and new messages: a user's id, a chat's id, else 0.
std::int64_t senderIdOf(const td_api::MessageSender* sender) {
  if (const auto* user = dynamic_cast<const td_api::MessageSenderUser*>(sender)) return user->userId;
  if (const auto* chat = dynamic_cast<const td_api::MessageSenderChat*>(sender)) return chat->chatId;
  return 0;
}

Json jsonOrNull(const td_api::TdObject* object) { return object ? object->toJson() : Json(nullptr); }

std::optional<NotificationScopeKind> scopeKindOf(const td_api::NotificationSettingsScope* scope) {
  if (dynamic_cast<const td_api::NotificationSettingsScopePrivateChats*>(scope)) {
    return NotificationScopeKind::PrivateChats;
  }
  if (dynamic_cast<const td_api::NotificationSettingsScopeGroupChats*>(scope)) return NotificationScopeKind::GroupChats;
  if (dynamic_cast<const td_api::NotificationSettingsScopeChannelChats*>(scope)) {
    return NotificationScopeKind::ChannelChats;
  }
  return std::nullopt;
}

td_api::ChatExtensions::Changes noChanges() { return {}; }

}  // namespace

// ---- Chat replacement ----

void TelegramAccount::_updateChat(std::int64_t chatId, const ChatTransform& transform, bool affectsList) {
  ChatPtr* cached = chats.find(chatId);
  if (!cached) return;
  ChatPtr next = transform(**cached);
  if (!next) return;
  *cached = std::move(next);
  _markChat(chatId, affectsList);
}

TelegramAccount::ChatPtr TelegramAccount::_patch(const td_api::Chat& chat, const Json& changes) {
  Json json = chat.toJson();
  for (const auto& [key, value] : changes.items()) json[key] = value;
  auto decoded = std::dynamic_pointer_cast<const td_api::Chat>(td_api::ConvertExtensions::toTdObject(json));
  if (!decoded) throw td_api::DecodeError("a patched chat did not decode as a chat");
  return decoded;
}

void TelegramAccount::_setPosition(std::int64_t chatId, std::shared_ptr<const td_api::ChatPosition> position) {
  if (!position || !position->list) return;
  const std::string key = chatListKey(*position->list);
  _updateChat(chatId, [&](const td_api::Chat& chat) {
    std::vector<std::shared_ptr<const td_api::ChatPosition>> positions;
    positions.reserve(chat.positions.size() + 1);
    for (const auto& old : chat.positions) {
      if (!old || !old->list || chatListKey(*old->list) != key) positions.push_back(old);
    }
    if (position->order != 0) positions.push_back(position);
    auto changes = noChanges();
    changes.positions = std::move(positions);
    return td_api::ChatExtensions::copyWith(chat, changes);
  });
}

void TelegramAccount::_setPositions(std::int64_t chatId,
                                    const std::vector<std::shared_ptr<const td_api::ChatPosition>>& positions) {
  for (const auto& position : positions) _setPosition(chatId, position);
}

// ---- The update handler ----

void TelegramAccount::_onUpdate(const td_api::TdObjectPtr& object) {
  if (!object) return;
  const auto found = kinds().find(object->getConstructor());
  if (found == kinds().end()) return;
  const td_api::TdObject& o = *object;
  const auto update = std::static_pointer_cast<const td_api::Update>(object);

  switch (found->second) {
    case Kind::AuthorizationState:
      _onAuthorizationState(as<td_api::UpdateAuthorizationState>(o).authorizationState);
      return;
    case Kind::Option: {
      const auto& u = as<td_api::UpdateOption>(o);
      options.put(u.name, u.value);
      if (u.name == "my_id") _markUsers();
      return;
    }
    case Kind::ReactionNotificationSettings:
      reactionNotificationSettings = as<td_api::UpdateReactionNotificationSettings>(o).notificationSettings;
      return;
    case Kind::AttachmentMenuBots:
      attachmentMenuBots = as<td_api::UpdateAttachmentMenuBots>(o).bots;
      return;
    case Kind::ConnectionState: {
      const auto& state = as<td_api::UpdateConnectionState>(o).state;
      connectionState.set(state);
      if (state && state->getConstructor() == td_api::ConnectionStateReady::kTypeName) {
        spawn(reportNetworkType(), "network type");
      }
      return;
    }
    case Kind::WebBrowserSettings:
      webBrowserSettings = as<td_api::UpdateWebBrowserSettings>(o).settings;
      webBrowserSettingsRevision.bump();
      return;
    case Kind::TermsOfService:
      termsOfService.set(std::static_pointer_cast<const td_api::UpdateTermsOfService>(object));
      return;
    case Kind::SuggestedActions:
      onSuggestedActions(as<td_api::UpdateSuggestedActions>(o));
      return;
    case Kind::Community: {
      const auto& community = as<td_api::UpdateCommunity>(o).community;
      if (community) communities.put(community->id, community);
      communitiesRevision.bump();
      return;
    }
    case Kind::AutosaveSettings:
      spawn(loadAutosaveSettings(), "autosave settings");
      return;
    case Kind::NewChat: {
      const auto& chat = as<td_api::UpdateNewChat>(o).chat;
      if (!chat) return;
      chats.put(chat->id, chat);
      _markChat(chat->id, true);
      return;
    }
    case Kind::EmojiChatThemes:
      emojiChatThemes = as<td_api::UpdateEmojiChatThemes>(o).chatThemes;
      return;
    case Kind::UnconfirmedSession:
      unconfirmedSession.set(as<td_api::UpdateUnconfirmedSession>(o).session);
      return;
    case Kind::ActiveEmojiReactions:
      activeEmojiReactions = as<td_api::UpdateActiveEmojiReactions>(o).emojis;
      return;
    case Kind::AccentColors:
      accentColors = as<td_api::UpdateAccentColors>(o).colors;
      return;
    case Kind::ProfileAccentColors:
      profileAccentColors = as<td_api::UpdateProfileAccentColors>(o).colors;
      return;
    case Kind::ScopeNotificationSettings: {
      const auto& u = as<td_api::UpdateScopeNotificationSettings>(o);
      if (const auto kind = scopeKindOf(u.scope.get())) scopeNotificationSettings[*kind] = u.notificationSettings;
      foldersRevision.bump();
      return;
    }
    case Kind::DirectMessagesChatTopic: {
      const auto& topic = as<td_api::UpdateDirectMessagesChatTopic>(o).topic;
      if (topic) directMessagesTopics.at(topic->chatId).put(topic->id, topic);
      topicsRevision.bump();
      return;
    }
    case Kind::ChatActiveStories: {
      const auto& stories = as<td_api::UpdateChatActiveStories>(o).activeStories;
      if (stories) activeStories.put(stories->chatId, stories);
      storiesRevision.bump();
      return;
    }
    case Kind::ChatAction: {
      const auto& u = as<td_api::UpdateChatAction>(o);
      _onChatAction(u.chatId, senderIdOf(u.senderId.get()), u.action);
      return;
    }
    case Kind::User: {
      const auto& user = as<td_api::UpdateUser>(o).user;
      if (!user) return;
      users.put(user->id, user);
      contactChanges_->onUser(user);
      _markUsers();
      _markList();
      return;
    }
    case Kind::UserStatus: {
      const auto& u = as<td_api::UpdateUserStatus>(o);
      UserPtr* cached = users.find(u.userId);
      if (!cached) return;
      *cached = td_api::UserExtensions::copyWith(**cached, u.status);
      _markUsers();
      _markList();
      return;
    }
    case Kind::SecretChat: {
      const auto& secret = as<td_api::UpdateSecretChat>(o).secretChat;
      if (!secret) return;
      secretChats.put(secret->id, secret);
      _markList();
      for (const auto& [id, chat] : chats) {
        const auto* type = dynamic_cast<const td_api::ChatTypeSecret*>(chat->type.get());
        if (type && type->secretChatId == secret->id) _markChat(id, true);
      }
      return;
    }
    case Kind::BasicGroup: {
      const auto& group = as<td_api::UpdateBasicGroup>(o).basicGroup;
      if (group) basicGroups.put(group->id, group);
      _markList();
      return;
    }
    case Kind::Supergroup: {
      const auto& group = as<td_api::UpdateSupergroup>(o).supergroup;
      if (group) supergroups.put(group->id, group);
      _markList();
      return;
    }
    case Kind::File: {
      const auto& file = as<td_api::UpdateFile>(o).file;
      if (!file) return;
      files.put(file->id, file);
      fileEvents_.add(file);
      return;
    }
    case Kind::ContactCloseBirthdays:
      closeBirthdayUsers = as<td_api::UpdateContactCloseBirthdays>(o).closeBirthdayUsers;
      _markUsers();
      return;
    case Kind::ChatFolders: {
      const auto& u = as<td_api::UpdateChatFolders>(o);
      chatFolders = u.chatFolders;
      areTagsEnabled = u.areTagsEnabled;
      foldersRevision.bump();
      return;
    }
    case Kind::UnreadMessageCount: {
      const auto& u = as<td_api::UpdateUnreadMessageCount>(o);
      if (u.chatList) unreadCounts.put(chatListKey(*u.chatList), u.unreadCount);
      foldersRevision.bump();
      return;
    }
    case Kind::TextCompositionStyles:
      textCompositionStyles = as<td_api::UpdateTextCompositionStyles>(o).styles;
      textStylesRevision.bump();
      return;
    case Kind::ChatWelcomeMessages: {
      const auto& u = as<td_api::UpdateChatWelcomeMessages>(o);
      welcomeMessages.put(u.chatId, u.messages);
      welcomeMessagesRevision.bump();
      return;
    }
    case Kind::QuickReplyShortcut: {
      const auto& shortcut = as<td_api::UpdateQuickReplyShortcut>(o).shortcut;
      if (shortcut) quickReplyShortcuts.put(shortcut->id, shortcut);
      quickRepliesRevision.bump();
      return;
    }
    case Kind::QuickReplyShortcuts:
      quickReplyShortcutIds = as<td_api::UpdateQuickReplyShortcuts>(o).shortcutIds;
      quickRepliesRevision.bump();
      return;
    case Kind::QuickReplyShortcutDeleted:
      quickReplyShortcuts.erase(as<td_api::UpdateQuickReplyShortcutDeleted>(o).shortcutId);
      quickRepliesRevision.bump();
      return;
    case Kind::PendingMessage: {
      const auto pending = std::static_pointer_cast<const td_api::UpdatePendingMessage>(object);
      pendingMessages.put(pending->chatId, pending);
      pendingRevision.bump();
      return;
    }
    case Kind::StopMessageDraft: {
      const auto& u = as<td_api::UpdateStopMessageDraft>(o);
      const auto* pending = pendingMessages.find(u.chatId);
      if (pending && (*pending)->draftId == u.draftId) pendingMessages.erase(u.chatId);
      pendingRevision.bump();
      return;
    }
    case Kind::NewMessage: {
      const auto& message = as<td_api::UpdateNewMessage>(o).message;
      if (message) {
        _clearAction(message->chatId, senderIdOf(message->senderId.get()));
        archive_->remember(message);
      }
      messageEvents_.add(update);
      return;
    }
    case Kind::MessageSendSucceeded: {
      const auto& u = as<td_api::UpdateMessageSendSucceeded>(o);
      archive_->onSendSucceeded(u.message, u.oldMessageId);
      messageEvents_.add(update);
      return;
    }
    case Kind::MessageContent: {
      const auto& u = as<td_api::UpdateMessageContent>(o);
      archive_->onContentChanged(u.chatId, u.messageId, u.newContent);
      messageEvents_.add(update);
      return;
    }
    case Kind::MessageEdited: {
      const auto& u = as<td_api::UpdateMessageEdited>(o);
      archive_->onEdited(u.chatId, u.messageId, u.editDate);
      messageEvents_.add(update);
      return;
    }
    case Kind::DeleteMessages: {
      const auto& u = as<td_api::UpdateDeleteMessages>(o);
      if (u.isPermanent && !u.fromCache) archive_->onDeleted(u.chatId, u.messageIds);
      messageEvents_.add(update);
      return;
    }
    case Kind::MessagePassedOn:
      messageEvents_.add(update);
      return;
    case Kind::CallEvent:
      callEventController_.add(update);
      return;
    default:
      onChatUpdate(*update, object->getConstructor());
      return;
  }
}

void TelegramAccount::onChatUpdate(const td_api::Update& o, std::string_view type) {
  using Chat = td_api::Chat;
  const Kind kind = kinds().at(type);
  auto copy = [](auto&& fill) {
    return [fill = std::forward<decltype(fill)>(fill)](const Chat& chat) {
      auto changes = noChanges();
      fill(changes, chat);
      return td_api::ChatExtensions::copyWith(chat, changes);
    };
  };
  auto patch = [](const char* key, const td_api::TdObject* value) {
    return [key, json = jsonOrNull(value)](const Chat& chat) { return _patch(chat, Json{{key, json}}); };
  };

  switch (kind) {
    case Kind::ChatTitle: {
      const auto& u = as<td_api::UpdateChatTitle>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.title = u.title; }));
      return;
    }
    case Kind::ChatPhoto: {
      const auto& u = as<td_api::UpdateChatPhoto>(o);
      _updateChat(u.chatId, patch("photo", u.photo.get()));
      return;
    }
    case Kind::ChatBackground: {
      const auto& u = as<td_api::UpdateChatBackground>(o);
      _updateChat(u.chatId, patch("background", u.background.get()));
      return;
    }
    case Kind::ChatTheme: {
      const auto& u = as<td_api::UpdateChatTheme>(o);
      _updateChat(u.chatId, patch("theme", u.theme.get()));
      return;
    }
    case Kind::ChatBusinessBotManageBar: {
      const auto& u = as<td_api::UpdateChatBusinessBotManageBar>(o);
      _updateChat(u.chatId, patch("business_bot_manage_bar", u.businessBotManageBar.get()), false);
      return;
    }
    case Kind::ChatActionBar: {
      const auto& u = as<td_api::UpdateChatActionBar>(o);
      _updateChat(u.chatId, patch("action_bar", u.actionBar.get()), false);
      return;
    }
    case Kind::ChatPermissions: {
      const auto& u = as<td_api::UpdateChatPermissions>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.permissions = u.permissions; }), false);
      return;
    }
    case Kind::ChatVideoChat: {
      const auto& u = as<td_api::UpdateChatVideoChat>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.videoChat = u.videoChat; }), false);
      return;
    }
    case Kind::ChatLastMessage: {
      const auto& u = as<td_api::UpdateChatLastMessage>(o);
      if (!chats.contains(u.chatId)) return;
      _updateChat(u.chatId, patch("last_message", u.lastMessage.get()));
      _setPositions(u.chatId, u.positions);
      return;
    }
    case Kind::ChatPosition: {
      const auto& u = as<td_api::UpdateChatPosition>(o);
      _setPosition(u.chatId, u.position);
      return;
    }
    case Kind::ChatAddedToList: {
      const auto& u = as<td_api::UpdateChatAddedToList>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat& chat) {
                    auto lists = chat.chatLists;
                    lists.push_back(u.chatList);
                    c.chatLists = std::move(lists);
                  }));
      return;
    }
    case Kind::ChatRemovedFromList: {
      const auto& u = as<td_api::UpdateChatRemovedFromList>(o);
      if (!u.chatList) return;
      const std::string key = chatListKey(*u.chatList);
      _updateChat(u.chatId, copy([&](auto& c, const Chat& chat) {
                    std::vector<std::shared_ptr<const td_api::ChatList>> lists;
                    for (const auto& list : chat.chatLists) {
                      if (!list || chatListKey(*list) != key) lists.push_back(list);
                    }
                    c.chatLists = std::move(lists);
                  }));
      return;
    }
    case Kind::ChatReadInbox: {
      const auto& u = as<td_api::UpdateChatReadInbox>(o);
      if (!chats.contains(u.chatId)) return;
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) {
                    c.lastReadInboxMessageId = u.lastReadInboxMessageId;
                    c.unreadCount = u.unreadCount;
                  }));
      adjustGhostRead(u.chatId, u.unreadCount);
      return;
    }
    case Kind::ChatReadOutbox: {
      const auto& u = as<td_api::UpdateChatReadOutbox>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.lastReadOutboxMessageId = u.lastReadOutboxMessageId; }));
      return;
    }
    case Kind::ChatUnreadMentionCount: {
      const auto& u = as<td_api::UpdateChatUnreadMentionCount>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.unreadMentionCount = u.unreadMentionCount; }));
      return;
    }
    case Kind::ChatUnreadReactionCount: {
      const auto& u = as<td_api::UpdateChatUnreadReactionCount>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.unreadReactionCount = u.unreadReactionCount; }));
      return;
    }
    case Kind::ChatUnreadPollVoteCount: {
      const auto& u = as<td_api::UpdateChatUnreadPollVoteCount>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.unreadPollVoteCount = u.unreadPollVoteCount; }));
      return;
    }
    case Kind::ChatNotificationSettings: {
      const auto& u = as<td_api::UpdateChatNotificationSettings>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.notificationSettings = u.notificationSettings; }));
      return;
    }
    case Kind::ChatDraftMessage: {
      const auto& u = as<td_api::UpdateChatDraftMessage>(o);
      if (!chats.contains(u.chatId)) return;
      _updateChat(u.chatId, patch("draft_message", u.draftMessage.get()));
      _setPositions(u.chatId, u.positions);
      return;
    }
    case Kind::ChatHasScheduledMessages: {
      const auto& u = as<td_api::UpdateChatHasScheduledMessages>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.hasScheduledMessages = u.hasScheduledMessages; }), false);
      return;
    }
    case Kind::ChatIsMarkedAsUnread: {
      const auto& u = as<td_api::UpdateChatIsMarkedAsUnread>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.isMarkedAsUnread = u.isMarkedAsUnread; }));
      return;
    }
    case Kind::ChatViewAsTopics: {
      const auto& u = as<td_api::UpdateChatViewAsTopics>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.viewAsTopics = u.viewAsTopics; }), false);
      return;
    }
    case Kind::ChatIsTranslatable: {
      const auto& u = as<td_api::UpdateChatIsTranslatable>(o);
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.isTranslatable = u.isTranslatable; }), false);
      return;
    }
    case Kind::ChatReplyMarkup: {
      const auto& u = as<td_api::UpdateChatReplyMarkup>(o);
      if (!chats.contains(u.chatId)) return;
      if (u.replyMarkupMessage) {
        replyMarkupMessages.put(u.chatId, u.replyMarkupMessage);
      } else {
        replyMarkupMessages.erase(u.chatId);
      }
      const std::int64_t messageId = u.replyMarkupMessage ? u.replyMarkupMessage->id : 0;
      _updateChat(u.chatId, copy([&](auto& c, const Chat&) { c.replyMarkupMessageId = messageId; }), false);
      return;
    }
    case Kind::ChatOnlineMemberCount: {
      const auto& u = as<td_api::UpdateChatOnlineMemberCount>(o);
      onlineMemberCounts.put(u.chatId, u.onlineMemberCount);
      _markChat(u.chatId, false);
      return;
    }
    default:
      return;
  }
}

void TelegramAccount::onSuggestedActions(const td_api::UpdateSuggestedActions& update) {
  std::unordered_set<std::string> removed;
  for (const auto& action : update.removedActions) {
    if (action) removed.insert(action->toJson().dump());
  }
  SuggestedActionList next;
  for (const auto& action : suggestedActions.value().actions) {
    if (!action || !removed.count(action->toJson().dump())) next.actions.push_back(action);
  }
  for (const auto& action : update.addedActions) next.actions.push_back(action);
  next.version = ++suggestedVersion_;
  suggestedActions.set(std::move(next));
}

}  // namespace norvel
