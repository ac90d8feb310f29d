/*
 * Applies TDLib updates to the account's caches, revision counters and event streams. takeUpdate
 * offers an update to onChatUpdate first, which rewrites one member group of a cached chat through
 * updateChat; what that does not know falls to takeUpdate's own handlers for users, groups, files,
 * pending messages, message events and the rest. A cached chat is replaced by a changed copy, so
 * whoever holds the older pointer keeps an unchanged chat. markChat collects the touched chats and
 * raises their counters once, at the end of the turn. A pending message may also have an expiry
 * timer, so it has to be removed through dropPending.
 */
#include "app/core/async/task_helpers.h"
#include "app/state/telegram/account_journals.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_order.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"
#include "tdlib_ex/td_api_downcast.h"

#include <chrono>
#include <optional>
#include <type_traits>
#include <unordered_set>

namespace norvel {

namespace {

// Updates the account hands on to the message and call event streams without reading them.
template <class T, class... Kinds>
constexpr bool isOneOf = (std::is_same_v<T, Kinds> || ...);

// Used as a requires clause on a generic handler in takeUpdate. Without the constraint that
// handler would match any update type exactly and win over the catch-all for td_api::Update, which
// needs a conversion to the base. A type that also has a handler of its own goes to that one,
// since a plain function is preferred to a template.
template <class T>
constexpr bool isPassedOnMessageEvent =
    isOneOf<T, td_api::UpdateMessageSendFailed, td_api::UpdateMessageInteractionInfo, td_api::UpdateMessageIsPinned,
            td_api::UpdateMessageSendAcknowledged, td_api::UpdateSavedMessagesTopic, td_api::UpdateSavedMessagesTags,
            td_api::UpdateQuickReplyShortcutMessages>;

// Must share no type with isPassedOnMessageEvent: both generic handlers would then fit equally
// well and the call would be ambiguous.
template <class T>
constexpr bool isCallEvent = isOneOf<T, td_api::UpdateCall, td_api::UpdateNewCallSignalingData, td_api::UpdateGroupCall,
                                     td_api::UpdateGroupCallParticipant, td_api::UpdateNewGroupCallMessage,
                                     td_api::UpdateGroupCallMessagesDeleted>;

// How long TDLib shows a pending message after its last update at most: the option
// "pending_text_message_period" in seconds; none while the option is missing.
std::optional<std::chrono::seconds> pendingPeriod(const TelegramAccount& account) {
  // An empty option, one that is not an integer, and a value of zero or less count as missing too.
  // A value of 30 gives 30 seconds; 0 gives none, so no timer is started with it.
  const auto* option = account.options.find("pending_text_message_period");
  if (option == nullptr || !*option) return std::nullopt;
  const auto* value = td_api::as<td_api::OptionValueInteger>(option->get());
  if (value == nullptr || value->value <= 0) return std::nullopt;
  return std::chrono::seconds(value->value);
}

// The expiry timer of one chat's pending message, a child of the account named after the chat,
// so that it goes with the account.
class PendingExpiry final : public QObject {
 public:
  // The name is the only link from a chat to its expiry object; no table holds it. Chat 42 gets
  // "pending_expiry_42", which is what of() searches for among the account's direct children.
  PendingExpiry(TelegramAccount& account, std::int64_t chatId) : QObject(&account) { setObjectName(nameOf(chatId)); }
  static QString nameOf(std::int64_t chatId) { return QStringLiteral("pending_expiry_%1").arg(chatId); }
  // By name and real type: without a meta-object of its own, findChild<PendingExpiry*> would take
  // any child of that name.
  static PendingExpiry* of(TelegramAccount& account, std::int64_t chatId) {
    for (QObject* child : account.findChildren<QObject*>(nameOf(chatId), Qt::FindDirectChildrenOnly)) {
      if (auto* expiry = dynamic_cast<PendingExpiry*>(child)) return expiry;
    }
    return nullptr;
  }
  // Belongs to the newest pending entry of the chat: expirePendingLater overwrites it for each new
  // entry, and dropPending lets it go.
  Clock::TimerHandle timer;
};

}  // namespace

// Removes the cached entry and its expiry object together; it is harmless when either is absent.
// It does not raise pendingRevision, so callers bump that themselves.
void TelegramAccount::dropPending(std::int64_t chatId) {
  caches_.pendingMessages.erase(chatId);
  if (PendingExpiry* expiry = PendingExpiry::of(*this, chatId)) {
    expiry->timer.reset();
    // Deleted later rather than at once, because the expiry timer's own callback comes through
    // here with this object as its context.
    expiry->deleteLater();
    // The object lives on until the event loop deletes it. Without its name, PendingExpiry::of no
    // longer finds it, so a pending message that arrives in the meantime gets a new object instead
    // of a timer on one about to be deleted.
    expiry->setObjectName(QString());
  }
}

// Gives the chat's newest pending entry a full period of its own. With a period of 30 seconds, an
// entry at 0 s followed by another at 20 s leaves the second one in place until 50 s.
void TelegramAccount::expirePendingLater(std::shared_ptr<const td_api::UpdatePendingMessage> entry) {
  const std::int64_t chatId = entry->chatId;
  PendingExpiry* expiry = PendingExpiry::of(*this, chatId);
  const std::optional<std::chrono::seconds> period = pendingPeriod(*this);
  if (!period) {
    // With no period in force the entry has no time limit: it stays until a later entry replaces
    // it, a stop update names its draft, or the real message comes.
    if (expiry != nullptr) expiry->timer.reset();
    return;
  }
  if (expiry == nullptr) expiry = new PendingExpiry(*this, chatId);
  // Held weakly, so that the timer does not keep a replaced entry alive. If the entry is gone,
  // lock() gives null, which differs from the newer entry in the cache, and the callback leaves
  // that one alone.
  std::weak_ptr<const td_api::UpdatePendingMessage> shown = entry;
  TelegramAccount* owner = this;
  expiry->timer = clock().singleShot(*period, expiry, [owner, chatId, shown] {
    const auto* current = owner->pendingMessages.find(chatId);
    // Only the entry this timer was set for: a newer one has a timer of its own.
    if (current == nullptr || *current != shown.lock()) return;
    owner->dropPending(chatId);
    owner->caches_.pendingRevision.bump();
  });
}

namespace {

// Writes `position` over the entry of its list in `positions`; an order of 0 takes the chat out of
// that list. A position without a list changes nothing.
void mergePosition(std::vector<std::shared_ptr<const td_api::ChatPosition>>& positions,
                   const std::shared_ptr<const td_api::ChatPosition>& position) {
  // Works on the positions of a chat copy that is not yet in the cache. With main at order 50 and
  // archive at 20, an incoming main at 70 leaves archive at 20 and main at 70, the new one at the
  // end; an incoming main at 0 leaves only archive. Lists are compared by their key, since the
  // update brings a list object of its own.
  if (!position || !position->list) return;
  const std::string key = chatListKey(*position->list);
  std::erase_if(positions, [&](const auto& old) { return old && old->list && chatListKey(*old->list) == key; });
  if (position->order != 0) positions.push_back(position);
}

// Gives none for a null scope and for a scope type not named here; the caller then stores no
// settings.
std::optional<NotificationScopeKind> scopeKindOf(const td_api::NotificationSettingsScope* scope) {
  std::optional<NotificationScopeKind> kind;
  if (!scope) return kind;
  td_api::downcast_call(
      *scope,
      td_api::overloaded{
          [&](const td_api::NotificationSettingsScopePrivateChats&) { kind = NotificationScopeKind::PrivateChats; },
          [&](const td_api::NotificationSettingsScopeGroupChats&) { kind = NotificationScopeKind::GroupChats; },
          [&](const td_api::NotificationSettingsScopeChannelChats&) { kind = NotificationScopeKind::ChannelChats; },
          [](const td_api::NotificationSettingsScope&) {},
      });
  return kind;
}

// The starting point of the copies made in onChatUpdate, where each handler fills in just the
// members its update carries.
td_api::ChatExtensions::Changes noChanges() { return {}; }

}  // namespace

// ---- Chat replacement ----

void TelegramAccount::updateChat(ChatId chatId, const ChatTransform& transform, bool affectsList) {
  // An update for a chat that is not cached is dropped here. The transform must build a new chat
  // and leave caches_.chats alone, because this pointer into the map is used again after it
  // returns. A null result means no change: nothing is replaced and nothing marked.
  ChatPtr* cached = caches_.chats.find(chatId.value());
  if (!cached) return;
  ChatPtr next = transform(**cached);
  if (!next) return;
  // Has to come before the assignment below, which may free the old chat: the list order needs
  // both the old and the new one to move the entry.
  listOrder_->replace(cached->get(), next);
  *cached = std::move(next);
  markChat(chatId, affectsList);
}

void TelegramAccount::setPosition(ChatId chatId, std::shared_ptr<const td_api::ChatPosition> position) {
  // mergePosition makes the same check, but stopping here also avoids a needless copy of the chat
  // and a mark for a position that changes nothing.
  if (!position || !position->list) return;
  updateChat(chatId, [&](const td_api::Chat& chat) {
    auto next = std::make_shared<td_api::Chat>(chat);
    mergePosition(next->positions, position);
    return ChatPtr(std::move(next));
  });
}

// ---- The update handler ----

void TelegramAccount::takeUpdate(const td_api::TdObjectPtr& object) {
  // Objects that are not updates are ignored. onChatUpdate goes first and its true ends the work,
  // so a handler added below for a type it already takes would never run.
  const auto update = td_api::as<td_api::Update>(object);
  if (!update || onChatUpdate(*update)) return;
  // The update itself, sharing its ownership, for the caches and streams that keep it whole.
  auto whole = [&update]<class T>(const T& u) { return std::shared_ptr<const T>(update, &u); };
  // Tells the watchers of a group's chats that the group changed (the account's status in it,
  // say). A scan of the cache: run only when a group the account already held changed.
  auto markChatsOf = [this]<class Type>(std::int64_t groupId, std::int64_t Type::*field) {
    // The chat object itself stays the same when its group changes, so the chats that refer to the
    // group have to be found by the id in their type. markChat puts the counters off to the end of
    // the turn, so no watcher of a chat runs in the middle of this loop.
    for (const auto& [chatId, chat] : caches_.chats) {
      const auto* type = chat ? dynamic_cast<const Type*>(chat->type.get()) : nullptr;
      if (type != nullptr && type->*field == groupId) markChat(ChatId(chatId), false);
    }
  };

  td_api::downcast_call(*update, td_api::overloaded{
    [&](const td_api::UpdateAuthorizationState& u) {
    takeAuthorizationState(u.authorizationState); },
    [&](const td_api::UpdateOption& u) {
    caches_.options.put(u.name, u.value);
    // TDLib names the account's own user in this option, so whatever tells that user from the
    // others has to look again.
    if (u.name == "my_id") markUsers();
    },
    [&](const td_api::UpdateReactionNotificationSettings& u) {
    caches_.reactionNotificationSettings = u.notificationSettings;
    },
    [&](const td_api::UpdateAttachmentMenuBots& u) {
    caches_.attachmentMenuBots = u.bots; },
    [&](const td_api::UpdateConnectionState& u) {
    caches_.connectionState.set(u.state);
    // Runs on every change to the ready state, not just the first, and as a task of its own, so
    // the updates behind this one do not wait for it.
    if (td_api::is<td_api::ConnectionStateReady>(u.state.get())) spawn(reportNetworkType(), "network type");
    },
    [&](const td_api::UpdateWebBrowserSettings& u) {
    caches_.webBrowserSettings = u.settings;
    caches_.webBrowserSettingsRevision.bump();
    },
    [&](const td_api::UpdateTermsOfService& u) {
    caches_.termsOfService.set(whole(u)); },
    [&](const td_api::UpdateSuggestedActions& u) {
    onSuggestedActions(u); },
    [&](const td_api::UpdateCommunity& u) {
    if (u.community) caches_.communities.put(u.community->id, u.community);
    caches_.communitiesRevision.bump();
    },
    [&](const td_api::UpdateAutosaveSettings&) {
    // The contents of the update are not read; it only serves as the signal to load the settings
    // again.
    spawn(loadAutosaveSettings(), "autosave settings"); },
    [&](const td_api::UpdateNewChat& u) {
    if (!u.chat) return;
    // The list order is told first, while the old chat is still in the cache: put would overwrite
    // the entry that known points to. For a chat seen for the first time the old side is null.
    const ChatPtr* known = caches_.chats.find(u.chat->id);
    listOrder_->replace(known ? known->get() : nullptr, u.chat);
    caches_.chats.put(u.chat->id, u.chat);
    markChat(ChatId(u.chat->id), true);
    },
    [&](const td_api::UpdateEmojiChatThemes& u) {
    caches_.emojiChatThemes = u.chatThemes; },
    [&](const td_api::UpdateUnconfirmedSession& u) {
    caches_.unconfirmedSession.set(u.session); },
    [&](const td_api::UpdateActiveEmojiReactions& u) {
    caches_.activeEmojiReactions = u.emojis; },
    [&](const td_api::UpdateAccentColors& u) {
    caches_.accentColors = u.colors; },
    [&](const td_api::UpdateProfileAccentColors& u) {
    caches_.profileAccentColors = u.colors; },
    [&](const td_api::UpdateScopeNotificationSettings& u) {
    if (const auto kind = scopeKindOf(u.scope.get())) caches_.scopeNotificationSettings[*kind] = u.notificationSettings;
    caches_.foldersRevision.bump();
    },
    [&](const td_api::UpdateDirectMessagesChatTopic& u) {
    if (u.topic) caches_.directMessagesTopics.at(u.topic->chatId).put(u.topic->id, u.topic);
    caches_.topicsRevision.bump();
    },
    [&](const td_api::UpdateChatActiveStories& u) {
    if (u.activeStories) caches_.activeStories.put(u.activeStories->chatId, u.activeStories);
    caches_.storiesRevision.bump();
    },
    [&](const td_api::UpdateChatAction& u) {
    // Each report replaces the sender's earlier action and starts its six seconds again: one at 0
    // s repeated at 4 s lasts until 10 s. A missing or cancelling action clears the entry.
    takeChatAction(ChatId(u.chatId), senderIdOf(u.senderId.get()), u.action); },
    [&](const td_api::UpdateUser& u) {
    if (!u.user) return;
    caches_.users.put(u.user->id, u.user);
    contactChanges_->onUser(u.user);
    markUsers();
    markList();
    },
    [&](const td_api::UpdateUserStatus& u) {
    // The status is kept only inside the cached user, so one for a user not yet known has nowhere
    // to go and is dropped.
    UserPtr* cached = caches_.users.find(u.userId);
    if (!cached) return;
    *cached = td_api::UserExtensions::copyWith(**cached, u.status);
    markUsers();
    markList();
    },
    [&](const td_api::UpdateSecretChat& u) {
    const auto& secret = u.secretChat;
    if (!secret) return;
    caches_.secretChats.put(secret->id, secret);
    markList();
    // A chat points to its secret chat only by the id in its type, so its own object does not show
    // the change and it has to be marked here. Unlike for groups, this scan also runs when the
    // secret chat is new or unchanged.
    for (const auto& [id, chat] : caches_.chats) {
      const auto* type = td_api::as<td_api::ChatTypeSecret>(chat->type.get());
      if (type && type->secretChatId == secret->id) markChat(ChatId(id), true);
    }
    },
    [&](const td_api::UpdateBasicGroup& u) {
    if (!u.basicGroup) return;
    // The comparison has to be done before put, which replaces the object known points to. An
    // update equal to the cached group thus skips the scan of all chats, though the list is still
    // marked.
    const auto* known = caches_.basicGroups.find(u.basicGroup->id);
    // A group seen for the first time changes nothing shown yet.
    const bool changed = known && *known && !(*known)->equals(*u.basicGroup);
    caches_.basicGroups.put(u.basicGroup->id, u.basicGroup);
    if (changed) markChatsOf(u.basicGroup->id, &td_api::ChatTypeBasicGroup::basicGroupId);
    markList();
    },
    [&](const td_api::UpdateSupergroup& u) {
    if (!u.supergroup) return;
    // Same order as for basic groups: compare with the old object, then store the new one, then
    // mark the chats only if the two differed.
    const auto* known = caches_.supergroups.find(u.supergroup->id);
    const bool changed = known && *known && !(*known)->equals(*u.supergroup);
    caches_.supergroups.put(u.supergroup->id, u.supergroup);
    if (changed) markChatsOf(u.supergroup->id, &td_api::ChatTypeSupergroup::supergroupId);
    markList();
    },
    [&](const td_api::UpdateFile& u) {
    if (!u.file) return;
    // Stored before the event goes out, so that whoever reacts to the event finds the new file in
    // the cache.
    caches_.files.put(u.file->id, u.file);
    fileEvents_.add(u.file);
    },
    [&](const td_api::UpdateContactCloseBirthdays& u) {
    caches_.closeBirthdayUsers = u.closeBirthdayUsers;
    markUsers();
    },
    [&](const td_api::UpdateChatFolders& u) {
    caches_.chatFolders = u.chatFolders;
    caches_.areTagsEnabled = u.areTagsEnabled;
    caches_.foldersRevision.bump();
    },
    [&](const td_api::UpdateUnreadMessageCount& u) {
    if (u.chatList) caches_.unreadCounts.put(chatListKey(*u.chatList), u.unreadCount);
    caches_.foldersRevision.bump();
    },
    [&](const td_api::UpdateTextCompositionStyles& u) {
    caches_.textCompositionStyles = u.styles;
    caches_.textStylesRevision.bump();
    },
    [&](const td_api::UpdateChatWelcomeMessages& u) {
    caches_.welcomeMessages.put(u.chatId, u.messages);
    caches_.welcomeMessagesRevision.bump();
    },
    [&](const td_api::UpdateQuickReplyShortcut& u) {
    if (u.shortcut) caches_.quickReplyShortcuts.put(u.shortcut->id, u.shortcut);
    caches_.quickRepliesRevision.bump();
    },
    [&](const td_api::UpdateQuickReplyShortcuts& u) {
    caches_.quickReplyShortcutIds = u.shortcutIds;
    caches_.quickRepliesRevision.bump();
    },
    [&](const td_api::UpdateQuickReplyShortcutDeleted& u) {
    // Only the shortcut goes; its id stays in quickReplyShortcutIds until the next list of ids
    // arrives. Readers must expect an id without a stored shortcut.
    caches_.quickReplyShortcuts.erase(u.shortcutId);
    caches_.quickRepliesRevision.bump();
    },
    [&](const td_api::UpdatePendingMessage& u) {
    // The cache and the timer get pointers to the same update object, because the timer's callback
    // recognises its entry by address. If a copy were cached instead, the addresses would differ
    // and the entry would never expire.
    const auto entry = whole(u);
    caches_.pendingMessages.put(u.chatId, entry);
    expirePendingLater(entry);
    caches_.pendingRevision.bump();
    },
    [&](const td_api::UpdateStopMessageDraft& u) {
    const auto* pending = caches_.pendingMessages.find(u.chatId);
    // Only the draft the update names is stopped: a stop for draft 7 leaves a pending draft 8 and
    // its timer in place.
    if (pending && (*pending)->draftId == u.draftId) dropPending(u.chatId);
    caches_.pendingRevision.bump();
    },
    [&](const td_api::UpdateNewMessage& u) {
    // A scheduled message is not in the chat yet: it goes only to those who list scheduled
    // messages, and comes again as a new message of its own once it is sent.
    const bool inChat = u.message && !u.message->schedulingState;
    // The bot's real message has come: what it was writing is no longer pending.
    if (inChat && !u.message->isOutgoing && caches_.pendingMessages.contains(u.message->chatId)) {
      dropPending(u.message->chatId);
      caches_.pendingRevision.bump();
    }
    if (inChat) {
      // A sender whose message has arrived is no longer typing it. The action's timer keeps
      // running, but when it fires it finds the entry gone and marks nothing; a new action of the
      // same sender cancels it first.
      clearChatAction(ChatId(u.message->chatId), senderIdOf(u.message->senderId.get()));
      archive_->remember(u.message);
    }
    messageEvents_.add(update);
    },
    [&](const td_api::UpdateMessageSendSucceeded& u) {
    // The old id is the temporary one the message had while it was being sent. The archive needs
    // both to connect the sent message with what it knew before. Scheduled messages stay out of
    // it, as in the handler for new messages.
    if (u.message && !u.message->schedulingState) archive_->onSendSucceeded(u.message, MessageId(u.oldMessageId));
    messageEvents_.add(update);
    },
    [&](const td_api::UpdateMessageContent& u) {
    archive_->onContentChanged(ChatId(u.chatId), MessageId(u.messageId), u.newContent);
    messageEvents_.add(update);
    },
    [&](const td_api::UpdateMessageEdited& u) {
    archive_->onEdited(ChatId(u.chatId), MessageId(u.messageId), u.editDate);
    messageEvents_.add(update);
    },
    [&](const td_api::UpdateDeleteMessages& u) {
    // TDLib also reports messages it merely unloads from its cache and may load again later. Those
    // are not deletions for the archive, so both flags are checked; the event stream gets the
    // update either way.
    if (u.isPermanent && !u.fromCache) archive_->onDeleted(ChatId(u.chatId), idsOf<MessageId>(u.messageIds));
    messageEvents_.add(update);
    },
    [&]<class T>(const T&) requires isPassedOnMessageEvent<T> { messageEvents_.add(update);
}
, [&]<class T>(const T&) requires isCallEvent<T> { callEventController_.add(update); }
, [](const td_api::Update&) {},
}  // namespace norvel
);
}

// Handles the updates that concern one chat, most of them as a transform given to updateChat. The
// result says whether the type is known here, not whether anything changed: a new title for a chat
// that is not cached still gives true.
bool TelegramAccount::onChatUpdate(const td_api::Update& update) {
  using Chat = td_api::Chat;
  // Makes a transform from a function that fills in a set of changes. The functions passed in
  // refer to the update by reference, which holds because updateChat runs the transform before it
  // returns; such a transform must not be kept for later.
  auto copy = [](auto&& fill) {
    return [fill = std::forward<decltype(fill)>(fill)](const Chat& chat) {
      auto changes = noChanges();
      fill(changes, chat);
      return td_api::ChatExtensions::copyWith(chat, changes);
    };
  };
  // The same chat with one member replaced, for the members TDLib may also set to none. Every
  // other member, nested objects included, is shared with the cached chat.
  auto set = [](auto member, auto value) {
    return [member, value = std::move(value)](const Chat& chat) {
      auto next = std::make_shared<Chat>(chat);
      (*next).*member = value;
      return ChatPtr(std::move(next));
    };
  };

  // Starts as true and is cleared only by the catch-all at the end, so a new handler needs no line
  // of its own for it.
  bool handled = true;
  td_api::downcast_call(
      update,
      td_api::overloaded{
          [&](const td_api::UpdateChatTitle& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.title = u.title; }));
          },
          [&](const td_api::UpdateChatPhoto& u) { updateChat(ChatId(u.chatId), set(&Chat::photo, u.photo)); },
          [&](const td_api::UpdateChatMessageSender& u) {
            // The closing false keeps the list out of it: markChat then raises only the chat's own
            // counter. The handlers below that pass false do so for members whose change does not
            // call for a new look at the chat list.
            updateChat(ChatId(u.chatId), set(&Chat::messageSenderId, u.messageSenderId), false);
          },
          [&](const td_api::UpdateChatBackground& u) {
            updateChat(ChatId(u.chatId), set(&Chat::background, u.background));
          },
          [&](const td_api::UpdateChatTheme& u) { updateChat(ChatId(u.chatId), set(&Chat::theme, u.theme)); },
          [&](const td_api::UpdateChatBusinessBotManageBar& u) {
            updateChat(ChatId(u.chatId), set(&Chat::businessBotManageBar, u.businessBotManageBar), false);
          },
          [&](const td_api::UpdateChatActionBar& u) {
            updateChat(ChatId(u.chatId), set(&Chat::actionBar, u.actionBar), false);
          },
          [&](const td_api::UpdateChatPermissions& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.permissions = u.permissions; }), false);
          },
          [&](const td_api::UpdateChatVideoChat& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.videoChat = u.videoChat; }), false);
          },
          [&](const td_api::UpdateChatLastMessage& u) {
            // The message and the positions it moved the chat to are one change: one copy, one mark.
            updateChat(ChatId(u.chatId), [&](const Chat& chat) {
              auto next = std::make_shared<Chat>(chat);
              next->lastMessage = u.lastMessage;
              // Lists the update does not mention keep their positions. As the merge runs on the
              // copy, the list order sees one move from the old state to the final one, with none
              // of the steps between.
              for (const auto& position : u.positions) mergePosition(next->positions, position);
              return ChatPtr(std::move(next));
            });
          },
          [&](const td_api::UpdateChatPosition& u) { setPosition(ChatId(u.chatId), u.position); },
          [&](const td_api::UpdateChatAddedToList& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat& chat) {
                         // The cached chat is read-only, so its lists are copied, extended and
                         // handed over whole.
                         auto lists = chat.chatLists;
                         lists.push_back(u.chatList);
                         c.chatLists = std::move(lists);
                       }));
          },
          [&](const td_api::UpdateChatRemovedFromList& u) {
            if (!u.chatList) return;
            const std::string key = chatListKey(*u.chatList);
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat& chat) {
                         // Rebuilt without the entries whose key matches. The update's list is a
                         // different object from the cached one, so comparing pointers would
                         // remove nothing.
                         std::vector<std::shared_ptr<const td_api::ChatList>> lists;
                         for (const auto& list : chat.chatLists) {
                           if (!list || chatListKey(*list) != key) lists.push_back(list);
                         }
                         c.chatLists = std::move(lists);
                       }));
          },
          [&](const td_api::UpdateChatReadInbox& u) {
            // updateChat would ignore an unknown chat by itself, but adjustGhostRead would not: it
            // works on the stored bases and could change and save one for a chat the account does
            // not hold.
            if (!caches_.chats.contains(u.chatId)) return;
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) {
                         c.lastReadInboxMessageId = u.lastReadInboxMessageId;
                         c.unreadCount = u.unreadCount;
                       }));
            // The base is the unread count at which markReadLocally recorded the chat as read, and
            // it may not exceed the real count. With a base of 10, a count of 12 leaves it alone,
            // 4 lowers it to 4, and 0 removes it; both changes are saved.
            adjustGhostRead(ChatId(u.chatId), u.unreadCount);
          },
          [&](const td_api::UpdateChatReadOutbox& u) {
            updateChat(ChatId(u.chatId),
                       copy([&](auto& c, const Chat&) { c.lastReadOutboxMessageId = u.lastReadOutboxMessageId; }));
          },
          [&](const td_api::UpdateChatUnreadMentionCount& u) {
            updateChat(ChatId(u.chatId),
                       copy([&](auto& c, const Chat&) { c.unreadMentionCount = u.unreadMentionCount; }));
          },
          [&](const td_api::UpdateChatUnreadReactionCount& u) {
            updateChat(ChatId(u.chatId),
                       copy([&](auto& c, const Chat&) { c.unreadReactionCount = u.unreadReactionCount; }));
          },
          [&](const td_api::UpdateChatUnreadPollVoteCount& u) {
            updateChat(ChatId(u.chatId),
                       copy([&](auto& c, const Chat&) { c.unreadPollVoteCount = u.unreadPollVoteCount; }));
          },
          [&](const td_api::UpdateChatNotificationSettings& u) {
            updateChat(ChatId(u.chatId),
                       copy([&](auto& c, const Chat&) { c.notificationSettings = u.notificationSettings; }));
          },
          [&](const td_api::UpdateChatBlockList& u) {
            updateChat(ChatId(u.chatId), set(&Chat::blockList, u.blockList));
          },
          [&](const td_api::UpdateChatDraftMessage& u) {
            updateChat(ChatId(u.chatId), [&](const Chat& chat) {
              auto next = std::make_shared<Chat>(chat);
              next->draftMessage = u.draftMessage;
              for (const auto& position : u.positions) mergePosition(next->positions, position);
              return ChatPtr(std::move(next));
            });
          },
          [&](const td_api::UpdateChatHasScheduledMessages& u) {
            updateChat(ChatId(u.chatId),
                       copy([&](auto& c, const Chat&) { c.hasScheduledMessages = u.hasScheduledMessages; }), false);
          },
          [&](const td_api::UpdateChatIsMarkedAsUnread& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.isMarkedAsUnread = u.isMarkedAsUnread; }));
          },
          [&](const td_api::UpdateChatViewAsTopics& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.viewAsTopics = u.viewAsTopics; }), false);
          },
          [&](const td_api::UpdateChatIsTranslatable& u) {
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.isTranslatable = u.isTranslatable; }),
                       false);
          },
          [&](const td_api::UpdateChatReplyMarkup& u) {
            // The markup message is kept in a cache beside the chats, so the check is needed here:
            // without it, messages would be stored for chats that are not held.
            if (!caches_.chats.contains(u.chatId)) return;
            if (u.replyMarkupMessage) {
              caches_.replyMarkupMessages.put(u.chatId, u.replyMarkupMessage);
            } else {
              caches_.replyMarkupMessages.erase(u.chatId);
            }
            // The chat carries only the id, with 0 for no markup. It has to agree with the cache
            // entry written just above, so change the two together.
            const std::int64_t messageId = u.replyMarkupMessage ? u.replyMarkupMessage->id : 0;
            updateChat(ChatId(u.chatId), copy([&](auto& c, const Chat&) { c.replyMarkupMessageId = messageId; }),
                       false);
          },
          [&](const td_api::UpdateChatAccentColors& u) {
            updateChat(ChatId(u.chatId), [&](const Chat& chat) {
              // The colour members arrive together and are set on one copy, so no reader sees a
              // mixture of old and new colours and the chat is replaced once.
              auto next = std::make_shared<Chat>(chat);
              next->accentColorId = u.accentColorId;
              next->backgroundCustomEmojiId = u.backgroundCustomEmojiId;
              next->upgradedGiftColors = u.upgradedGiftColors;
              next->profileAccentColorId = u.profileAccentColorId;
              next->profileBackgroundCustomEmojiId = u.profileBackgroundCustomEmojiId;
              return ChatPtr(std::move(next));
            });
          },
          [&](const td_api::UpdateChatEmojiStatus& u) {
            updateChat(ChatId(u.chatId), set(&Chat::emojiStatus, u.emojiStatus));
          },
          [&](const td_api::UpdateChatAvailableReactions& u) {
            updateChat(ChatId(u.chatId), set(&Chat::availableReactions, u.availableReactions), false);
          },
          [&](const td_api::UpdateChatMessageAutoDeleteTime& u) {
            updateChat(ChatId(u.chatId), set(&Chat::messageAutoDeleteTime, u.messageAutoDeleteTime), false);
          },
          [&](const td_api::UpdateChatHasProtectedContent& u) {
            updateChat(ChatId(u.chatId), set(&Chat::hasProtectedContent, u.hasProtectedContent), false);
          },
          [&](const td_api::UpdateChatPendingJoinRequests& u) {
            updateChat(ChatId(u.chatId), set(&Chat::pendingJoinRequests, u.pendingJoinRequests), false);
          },
          [&](const td_api::UpdateChatDefaultDisableNotification& u) {
            updateChat(ChatId(u.chatId), set(&Chat::defaultDisableNotification, u.defaultDisableNotification), false);
          },
          [&](const td_api::UpdateChatHasWelcomeMessages& u) {
            updateChat(ChatId(u.chatId), set(&Chat::hasWelcomeMessages, u.hasWelcomeMessages), false);
          },
          [&](const td_api::UpdateChatOnlineMemberCount& u) {
            // The count is not a member of the chat, so updateChat has no part in it and the chat
            // is marked by hand. It is stored even for a chat that is not cached; if nobody has
            // asked for that chat's counter, flushMarkedChats passes over the mark.
            caches_.onlineMemberCounts.put(u.chatId, u.onlineMemberCount);
            markChat(ChatId(u.chatId), false);
          },
          [&](const td_api::Update&) { handled = false; },
      });
  return handled;
}

// Applies the removals first and then appends the additions. Holding A and B, an update that
// removes A and adds C gives B, C; an action both removed and added ends up at the end.
void TelegramAccount::onSuggestedActions(const td_api::UpdateSuggestedActions& update) {
  std::unordered_set<std::string> removed;
  for (const auto& action : update.removedActions) {
    // Actions are matched by their JSON text, because the update brings objects of its own and
    // pointers would never be equal. Two actions of the same type with different contents
    // therefore count as different.
    if (action) removed.insert(action->toJson().dump());
  }
  SuggestedActionList next;
  for (const auto& action : caches_.suggestedActions.value().actions) {
    if (!action || !removed.count(action->toJson().dump())) next.actions.push_back(action);
  }
  for (const auto& action : update.addedActions) next.actions.push_back(action);
  // Each new list gets a higher number than the one before, even when its actions are the same.
  next.version = ++suggestedVersion_;
  caches_.suggestedActions.set(std::move(next));
}

}  // namespace norvel
