/*
 * Answers questions about an account's users, chats, lists and files. The plain lookups read
 * caches_ and the list order without asking TDLib, so their answers are only as complete as the
 * updates received so far. The coroutines send requests: getUser and getChat on a cache miss,
 * downloadFile unless the file is cached as complete. The rights checks build on each other, from
 * the cached group to myStatus, then isMember, then canSendMessages.
 */
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_order.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <QString>

#include <algorithm>

namespace norvel {

namespace {

// A null object gives null, so callers can pass a type or status that may be missing without
// testing it first.
template <typename T>
const T* kindOf(const td_api::TdObject* object) {
  return dynamic_cast<const T*>(object);
}

}  // namespace

// ---- Identity and users ----

UserId TelegramAccount::myId() const {
  // Until TDLib has sent this option, or if it is not an integer, the result is a default id;
  // isSavedMessages relies on that having the value 0.
  const auto* value = caches_.options.find("my_id");
  if (!value) return UserId();
  const auto* integer = kindOf<td_api::OptionValueInteger>(value->get());
  return integer ? UserId(integer->value) : UserId();
}

TelegramAccount::UserPtr TelegramAccount::me() const { return caches_.users.value(myId().value()); }

// An uncached user gives an empty string. Trimming removes the space that is left when the first
// or last name is empty.
std::string TelegramAccount::userName(UserId userId) const {
  const UserPtr user = caches_.users.value(userId.value());
  if (!user) return {};
  if (kindOf<td_api::UserTypeDeleted>(user->type.get())) return "Deleted Account";
  return QString::fromStdString(user->firstName + " " + user->lastName).trimmed().toStdString();
}

std::string TelegramAccount::senderName(const td_api::MessageSender* sender) const {
  if (const auto* user = kindOf<td_api::MessageSenderUser>(sender)) return userName(UserId(user->userId));
  if (const auto* chat = kindOf<td_api::MessageSenderChat>(sender)) {
    const ChatPtr cached = caches_.chats.value(chat->chatId);
    return cached ? cached->title : std::string();
  }
  return {};
}

// A secret chat also has a single peer, so it resolves to a user just as a private chat does.
TelegramAccount::UserPtr TelegramAccount::privateUser(const td_api::Chat& chat) const {
  if (const auto* type = kindOf<td_api::ChatTypePrivate>(chat.type.get())) return caches_.users.value(type->userId);
  if (const auto* type = kindOf<td_api::ChatTypeSecret>(chat.type.get())) return caches_.users.value(type->userId);
  return nullptr;
}

// The user's names come first, then the supergroup's; a chat of another kind has none. Of several
// active usernames the first is taken.
std::optional<std::string> TelegramAccount::usernameOf(const td_api::Chat& chat) const {
  std::shared_ptr<const td_api::Usernames> usernames;
  if (const UserPtr user = privateUser(chat)) usernames = user->usernames;
  if (!usernames) {
    if (const auto group = supergroupOf(chat)) usernames = group->usernames;
  }
  if (!usernames || usernames->activeUsernames.empty()) return std::nullopt;
  return usernames->activeUsernames.front();
}

// A TDLib error becomes a null user, unlike in getChat, where it reaches the caller. The reply is
// not put in the cache here.
QCoro::Task<TelegramAccount::UserPtr> TelegramAccount::getUser(UserId userId) {
  if (UserPtr cached = caches_.users.value(userId.value())) co_return cached;
  try {
    auto request = guarded(this, client_->send(td_api::GetUser(userId.value())));
    co_return co_await request;
  } catch (const TdException&) {
    co_return UserPtr();
  }
}

// ---- Chat kind, membership and rights ----

std::shared_ptr<const td_api::Supergroup> TelegramAccount::supergroupOf(const td_api::Chat& chat) const {
  // Null means either that the chat is of another kind or that its supergroup is not cached yet.
  // Channels count as supergroups here.
  const auto* type = kindOf<td_api::ChatTypeSupergroup>(chat.type.get());
  return type ? caches_.supergroups.value(type->supergroupId) : nullptr;
}

std::shared_ptr<const td_api::BasicGroup> TelegramAccount::basicGroupOf(const td_api::Chat& chat) const {
  const auto* type = kindOf<td_api::ChatTypeBasicGroup>(chat.type.get());
  return type ? caches_.basicGroups.value(type->basicGroupId) : nullptr;
}

std::shared_ptr<const td_api::SecretChat> TelegramAccount::secretChatOf(const td_api::Chat& chat) const {
  const auto* type = kindOf<td_api::ChatTypeSecret>(chat.type.get());
  return type ? caches_.secretChats.value(type->secretChatId) : nullptr;
}

bool TelegramAccount::isForum(const td_api::Chat& chat) const {
  const auto group = supergroupOf(chat);
  return group && group->isForum;
}

// Decided from the chat's own type, so it works before the group itself is cached.
bool TelegramAccount::isGroup(const td_api::Chat& chat) const {
  if (kindOf<td_api::ChatTypeBasicGroup>(chat.type.get())) return true;
  const auto* type = kindOf<td_api::ChatTypeSupergroup>(chat.type.get());
  return type && !type->isChannel;
}

bool TelegramAccount::isSavedMessages(const td_api::Chat& chat) const {
  const auto* type = kindOf<td_api::ChatTypePrivate>(chat.type.get());
  const std::int64_t own = myId().value();
  // The test for 0 keeps an unknown own id from matching anything.
  return type && own != 0 && type->userId == own;
}

// Null for private and secret chats, which have no member status, and for a group that is not
// cached.
std::shared_ptr<const td_api::ChatMemberStatus> TelegramAccount::myStatus(const td_api::Chat& chat) const {
  if (const auto group = supergroupOf(chat)) return group->status;
  if (const auto group = basicGroupOf(chat)) return group->status;
  return nullptr;
}

bool TelegramAccount::isMember(const td_api::Chat& chat) const {
  const auto status = myStatus(chat);
  // Without a status the answer is yes: one-to-one chats have no membership, and a group that is
  // not cached yet is treated as joined.
  if (!status) return true;
  // Restricted users and creators can be outside the chat while keeping that status, so their own
  // flag decides.
  if (const auto* restricted = kindOf<td_api::ChatMemberStatusRestricted>(status.get())) return restricted->isMember;
  if (const auto* creator = kindOf<td_api::ChatMemberStatusCreator>(status.get())) return creator->isMember;
  if (kindOf<td_api::ChatMemberStatusLeft>(status.get()) || kindOf<td_api::ChatMemberStatusBanned>(status.get())) {
    return false;
  }
  return true;
}

bool TelegramAccount::isAdmin(const td_api::Chat& chat) const {
  const auto status = myStatus(chat);
  return kindOf<td_api::ChatMemberStatusCreator>(status.get()) ||
         kindOf<td_api::ChatMemberStatusAdministrator>(status.get());
}

// 0 also stands for a chat without a member list and for a group that is not cached.
std::int64_t TelegramAccount::memberCount(const td_api::Chat& chat) const {
  if (const auto group = supergroupOf(chat)) return group->memberCount;
  if (const auto group = basicGroupOf(chat)) return group->memberCount;
  return 0;
}

// The first rule that applies decides, so the order matters: membership, then the secret chat's
// state, the private peer, channel rights, a personal restriction, the admin role and last the
// chat's default permissions.
bool TelegramAccount::canSendMessages(const td_api::Chat& chat) const {
  if (!isMember(chat)) return false;
  // Must come before the private check: privateUser also finds the peer of a secret chat, and
  // would allow writing before the key exchange is done.
  if (kindOf<td_api::ChatTypeSecret>(chat.type.get())) {
    const auto secret = secretChatOf(chat);
    return secret && kindOf<td_api::SecretChatStateReady>(secret->state.get());
  }
  // A private chat whose user is not cached falls through to the chat's default permissions.
  if (const UserPtr user = privateUser(chat)) return !kindOf<td_api::UserTypeDeleted>(user->type.get());
  const auto status = myStatus(chat);
  // A creator's status carries no rights: owning the chat is the right to write in it.
  const bool creator = kindOf<td_api::ChatMemberStatusCreator>(status.get()) != nullptr;
  const auto* admin = kindOf<td_api::ChatMemberStatusAdministrator>(status.get());
  // In a channel the default permissions are never consulted: only the creator or an administrator
  // with the posting right may write.
  if (isChannel(chat)) {
    if (creator) return true;
    return admin && admin->rights && admin->rights->canPostMessages;
  }
  // A restricted member's own permissions replace the chat's defaults.
  if (const auto* restricted = kindOf<td_api::ChatMemberStatusRestricted>(status.get())) {
    return restricted->permissions && restricted->permissions->canSendBasicMessages;
  }
  if (creator || admin) return true;
  return chat.permissions && chat.permissions->canSendBasicMessages;
}

// Private and secret chats share one scope, which is also the answer for a missing type.
NotificationScopeKind TelegramAccount::notificationScopeOf(const td_api::Chat& chat) const {
  if (const auto* type = kindOf<td_api::ChatTypeSupergroup>(chat.type.get())) {
    return type->isChannel ? NotificationScopeKind::ChannelChats : NotificationScopeKind::GroupChats;
  }
  if (kindOf<td_api::ChatTypeBasicGroup>(chat.type.get())) return NotificationScopeKind::GroupChats;
  return NotificationScopeKind::PrivateChats;
}

bool TelegramAccount::isMuted(const td_api::Chat& chat) const {
  const auto& settings = chat.notificationSettings;
  if (!settings) return false;
  // The chat's own muteFor is ignored while it follows its scope: with 3600 in the chat but 0 in
  // the scope, the chat is not muted. Scope settings that have not arrived count as unmuted.
  if (settings->useDefaultMuteFor) {
    const auto found = caches_.scopeNotificationSettings.find(notificationScopeOf(chat));
    return found != caches_.scopeNotificationSettings.end() && found->second && found->second->muteFor >= 1;
  }
  return settings->muteFor >= 1;
}

// ---- Chat lists ----

std::shared_ptr<const td_api::ChatPosition> TelegramAccount::positionIn(const td_api::Chat& chat,
                                                                        const td_api::ChatList& list) const {
  // Lists are compared by key because equal lists arrive as separate objects, so comparing
  // pointers would miss them.
  const std::string key = chatListKey(list);
  for (const auto& position : chat.positions) {
    if (position && position->list && chatListKey(*position->list) == key) return position;
  }
  return nullptr;
}

ChatListSnapshot TelegramAccount::chatList(const td_api::ChatList& list) const {
  return listOrder_->chats(chatListKey(list));
}

ChatListing TelegramAccount::chatListing(const td_api::ChatList& list) const {
  return listOrder_->listing(chatListKey(list));
}

bool TelegramAccount::isListFullyLoaded(const td_api::ChatList& list) const {
  const auto found = caches_.fullyLoadedLists.find(chatListKey(list));
  return found != caches_.fullyLoadedLists.end() && found->second;
}

// The ghost base is the part of the unread count that is treated as seen. With 12 unread and a
// base of 9, 3 remain; if TDLib's count then drops to 5, the result is held at 0.
std::int64_t TelegramAccount::unreadFor(const td_api::Chat& chat) {
  const std::int64_t* base = ghostReadBase().find(chat.id);
  if (!base) return chat.unreadCount;
  return std::max<std::int64_t>(0, chat.unreadCount - *base);
}

// Takes the seen part of each chat in the list off TDLib's total for that list. With a total of 20
// and two chats of 12 and 5 unread, both with a base of 9, it subtracts 9 and 5 and returns 6.
std::int64_t TelegramAccount::unreadInList(const std::string& key) {
  const std::int64_t start = caches_.unreadCounts.value(key);
  std::int64_t seen = 0;
  for (const auto& [chatId, base] : ghostReadBase()) {
    const ChatPtr chat = caches_.chats.value(chatId);
    // Without the cached chat neither its lists nor its unread count are known, so it subtracts
    // nothing.
    if (!chat) continue;
    const bool inList = std::any_of(chat->chatLists.begin(), chat->chatLists.end(),
                                    [&](const auto& list) { return list && chatListKey(*list) == key; });
    // A chat must not take off more than it adds to the total, which matches the floor of 0 in
    // unreadFor.
    if (inList) seen += std::min(base, chat->unreadCount);
  }
  return std::max<std::int64_t>(0, start - seen);
}

QCoro::Task<TelegramAccount::ChatPtr> TelegramAccount::getChat(ChatId chatId) {
  if (ChatPtr cached = caches_.chats.value(chatId.value())) co_return cached;
  auto request = guarded(this, client_->send(td_api::GetChat(chatId.value())));
  co_return co_await request;
}

std::vector<std::shared_ptr<const td_api::ChatActiveStories>> TelegramAccount::storyFeed() const {
  std::vector<std::shared_ptr<const td_api::ChatActiveStories>> feed;
  for (const auto& [chatId, stories] : caches_.activeStories) {
    // In TDLib an order of 0 means that the chat is not in the story list.
    if (!stories || stories->order == 0 || stories->stories.empty()) continue;
    if (!kindOf<td_api::StoryListMain>(stories->list.get())) continue;
    feed.push_back(stories);
  }
  // Highest order first; equal orders keep the sequence of the cache.
  std::stable_sort(feed.begin(), feed.end(), [](const auto& a, const auto& b) { return a->order > b->order; });
  return feed;
}

// ---- Files ----

QCoro::Task<std::optional<std::string>> TelegramAccount::downloadFile(FileId fileId, std::int64_t priority) {
  // Only a completed download is answered from the cache; a partial file has a path too, but not
  // all of its bytes.
  if (const FilePtr cached = caches_.files.value(fileId.value());
      cached && cached->local && cached->local->isDownloadingCompleted) {
    co_return cached->local->path;
  }
  try {
    // Offset and limit 0 mean the whole file, and the last argument makes TDLib reply only when
    // the download has ended. sendBody passes false there, because it reads along while the data
    // arrives.
    auto request = guarded(this, client_->send(td_api::DownloadFile(fileId.value(), priority, 0, 0, true)));
    const FilePtr file = co_await request;
    // Stored at once, so the next call can take the shortcut above without waiting for an update.
    caches_.files.put(file->id, file);
    // The wait can also end without a complete file, for example after cancelDownload, so the flag
    // is checked before the path is handed out.
    if (file->local && file->local->isDownloadingCompleted) co_return file->local->path;
    co_return std::nullopt;
  } catch (const TdException& error) {
    debugLog("download " + std::to_string(fileId.value()) + " failed: " + error.toString());
    co_return std::nullopt;
  }
}

// Nobody waits for the outcome, and a failure is dropped.
void TelegramAccount::cancelDownload(FileId fileId) {
  spawnIgnoringFailure(detail::discardValue(client_->send(td_api::CancelDownloadFile(fileId.value()))));
}

Subscription TelegramAccount::fileUpdates(FileId fileId, QObject* context, std::function<void(const FilePtr&)> onFile,
                                          std::function<void()> onDone) {
  // The event source carries every file, so the listener filters by id.
  return fileEvents_.listen(
      context,
      [fileId, onFile = std::move(onFile)](const FilePtr& file) {
        if (file && file->id == fileId.value()) onFile(file);
      },
      std::move(onDone));
}

// ---- Local chat name ----

QCoro::Task<void> TelegramAccount::setLocalChatName(ChatId chatId, std::string name) {
  const ChatPtr chat = caches_.chats.value(chatId.value());
  // The chat must be cached, because its present client data is the base for the change; otherwise
  // nothing is sent.
  if (!chat) co_return;
  td_api::Json data = td_api::Json::object();
  if (!chat->clientData.empty()) {
    // Parsing with exceptions turned off: text that is not valid JSON, or not an object, is
    // discarded and replaced by a fresh object.
    td_api::Json parsed = td_api::Json::parse(chat->clientData, nullptr, false);
    if (parsed.is_object()) data = std::move(parsed);
  }
  const std::string trimmed = QString::fromStdString(name).trimmed().toStdString();
  // A blank name removes the local name. Other keys survive: {"name":"A","x":1} becomes {"x":1}.
  if (trimmed.empty()) {
    data.erase("name");
  } else {
    data["name"] = trimmed;
  }
  // With no keys left an empty string is stored instead of "{}".
  const std::string clientData = data.empty() ? std::string() : data.dump();
  auto request = guarded(this, client_->send(td_api::SetChatClientData(chatId.value(), clientData)));
  // The cache changes only after TDLib accepted the data; an error leaves through here and the
  // cached chat stays as it was.
  co_await request;
  // Works on the chat as it is now, not on the pointer taken before the wait, so updates that
  // arrived meanwhile are kept.
  updateChat(chatId, [&](const td_api::Chat& current) {
    td_api::ChatExtensions::Changes changes;
    changes.clientData = clientData;
    return td_api::ChatExtensions::copyWith(current, changes);
  });
}

}  // namespace norvel
