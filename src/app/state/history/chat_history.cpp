#include "app/state/history/chat_history.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace norvel {

namespace {

using td_api::Json;

template <typename T>
QCoro::Task<void> dropResult(QCoro::Task<T> task) {
  co_await task;
}

ChatHistory::Change changeFrom(ChatHistory::Change::Source source, std::vector<std::int64_t> inserted = {}) {
  ChatHistory::Change change;
  change.source = source;
  change.inserted = std::move(inserted);
  return change;
}

void newestFirst(std::vector<ChatHistory::MessagePtr>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->id > b->id; });
}

template <typename T>
const T* as(const td_api::TdObject& object) {
  return dynamic_cast<const T*>(&object);
}

}  // namespace

// Counts a load or jump that will replace the list while it is under way, so that the live
// events meanwhile are kept for it (ChatHistory::_replayLive). Held in the coroutine's frame:
// a history destroyed first is not touched.
class LiveLog {
 public:
  explicit LiveLog(ChatHistory* history) : history_(history) { ++history->replacing_; }
  ~LiveLog() {
    if (history_ == nullptr) return;
    if (--history_->replacing_ == 0) history_->liveSinceReplace_.clear();
  }
  LiveLog(const LiveLog&) = delete;
  LiveLog& operator=(const LiveLog&) = delete;

 private:
  QPointer<ChatHistory> history_;
};

ChatHistory::ChatHistory(TelegramAccount& account, std::int64_t chatId, bool ghostMode,
                         std::optional<std::int64_t> threadId, std::vector<MessagePtr> rootMessages,
                         std::optional<std::int64_t> forumTopicId)
    : account_(account),
      chatId_(chatId),
      forumTopicId_(forumTopicId),
      threadId_(threadId),
      rootMessages_(std::move(rootMessages)),
      ghostMode_(ghostMode) {
  subscription_ = account_.messageEvents().listen(this, [this](const UpdatePtr& update) { _onEvent(update); });
  spawnIgnoringFailure(dropResult(account_.send(td_api::OpenChat(chatId_))));
}

ChatHistory::~ChatHistory() = default;

ChatHistory::Kind ChatHistory::kind() const {
  if (threadId_) return Kind::Thread;
  if (forumTopicId_) return Kind::Topic;
  return Kind::Chat;
}

MessageArchive* ChatHistory::archive() const { return messageArchiveOf(account_); }

bool ChatHistory::belongs(const td_api::Message& message) const {
  switch (kind()) {
    case Kind::Thread: {
      const auto* topic = message.topicId ? as<td_api::MessageTopicThread>(*message.topicId) : nullptr;
      return topic && topic->messageThreadId == *threadId_;
    }
    case Kind::Topic: {
      const auto* topic = message.topicId ? as<td_api::MessageTopicForum>(*message.topicId) : nullptr;
      return topic && topic->forumTopicId == *forumTopicId_;
    }
    case Kind::Chat:
      return true;
  }
  return true;
}

Subscription ChatHistory::addListener(QObject* context, std::function<void()> listener) {
  return addChangeListener(context, [listener = std::move(listener)](const Change&) { listener(); });
}

Subscription ChatHistory::addChangeListener(QObject* context, std::function<void(const Change&)> listener) {
  if (disposed_) return Subscription();
  return changes_.listen(context, std::move(listener));
}

void ChatHistory::_notify(const Change& change) {
  if (!disposed_) changes_.add(change);
}

void ChatHistory::trimOlder(std::size_t keep) {
  if (messages_.size() <= keep) return;
  ++listVersion_;
  Change change = changeFrom(Change::Source::State);
  for (std::size_t i = keep; i < messages_.size(); ++i) change.removed.push_back(messages_[i]->id);
  messages_.resize(keep);
  hasOlder_ = true;
  _notify(change);
}

void ChatHistory::trimNewer(std::size_t keep) {
  if (messages_.size() <= keep) return;
  ++listVersion_;
  Change change = changeFrom(Change::Source::State);
  const std::size_t drop = messages_.size() - keep;
  for (std::size_t i = 0; i < drop; ++i) change.removed.push_back(messages_[i]->id);
  messages_.erase(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(drop));
  hasNewer_ = true;
  _notify(change);
}

int ChatHistory::indexOf(std::int64_t messageId) const {
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    if (messages_[i]->id == messageId) return static_cast<int>(i);
  }
  return -1;
}

std::set<std::int64_t> ChatHistory::idSet() const {
  std::set<std::int64_t> ids;
  for (const auto& m : messages_) ids.insert(m->id);
  return ids;
}

bool ChatHistory::insertOrdered(const MessagePtr& message) {
  auto at = std::find_if(messages_.begin(), messages_.end(), [&](const auto& m) { return m->id <= message->id; });
  if (at != messages_.end() && (*at)->id == message->id) return false;
  messages_.insert(at, message);
  return true;
}

void ChatHistory::_replaceAll(std::vector<MessagePtr> list) {
  ++listVersion_;
  messages_.clear();
  std::set<std::int64_t> seen;
  for (auto& message : list) {
    if (message && seen.insert(message->id).second) messages_.push_back(std::move(message));
  }
  newestFirst(messages_);
}

// ---- Pages ----

QCoro::Task<std::vector<ChatHistory::MessagePtr>> ChatHistory::_fetch(std::int64_t fromMessageId, std::int64_t offset) {
  std::shared_ptr<const td_api::Messages> answer;
  switch (kind()) {
    case Kind::Thread: {
      auto request =
          guarded(this, account_.send(td_api::GetMessageThreadHistory(chatId_, *threadId_, fromMessageId, offset)));
      answer = co_await request;
      break;
    }
    case Kind::Topic: {
      auto request =
          guarded(this, account_.send(td_api::GetForumTopicHistory(chatId_, *forumTopicId_, fromMessageId, offset)));
      answer = co_await request;
      break;
    }
    case Kind::Chat: {
      auto request =
          guarded(this, account_.send(td_api::GetChatHistory(chatId_, fromMessageId, offset, kPageSize, false)));
      answer = co_await request;
      break;
    }
  }
  std::vector<MessagePtr> page;
  if (answer) {
    std::set<std::int64_t> seen;
    for (const auto& message : answer->messages) {
      if (message && seen.insert(message->id).second) page.push_back(message);
    }
  }
  newestFirst(page);
  for (const auto& message : page) account_.archive().remember(message);

  if (!page.empty()) {
    Window window{.low = page.back()->id};
    if (fromMessageId != 0) window.high = offset == 0 ? fromMessageId : page.front()->id;
    co_return _withDeleted(std::move(page), window);
  }
  if (fromMessageId == 0) co_return _withDeleted(std::move(page), Window{});
  co_return page;
}

QCoro::Task<std::vector<ChatHistory::MessagePtr>> ChatHistory::_fillDown(std::vector<MessagePtr> page,
                                                                         std::int64_t downTo) {
  // TDLib may answer a page around a message short, holding only the newest messages asked
  // for: the pages from its oldest message on fill it down to `downTo` without a gap. What is
  // missing is less than the negative offset asked with, so this ends after a few pages.
  while (!page.empty() && page.back()->id > downTo) {
    const std::int64_t oldest = page.back()->id;
    auto more = _fetch(oldest, 0);
    const std::vector<MessagePtr> older = co_await more;
    const std::size_t before = page.size();
    for (const auto& m : older) {
      if (m->id < oldest) page.push_back(m);
    }
    if (page.size() == before) break;
  }
  co_return page;
}

std::vector<ChatHistory::MessagePtr> ChatHistory::_withDeleted(std::vector<MessagePtr> page,
                                                               const Window& window) const {
  MessageArchive* kept = archive();
  if (!kept) return page;
  std::set<std::int64_t> inPage;
  for (const auto& m : page) inPage.insert(m->id);
  std::vector<MessagePtr> extra;
  for (const auto& message : kept->deletedIn(ChatId(chatId_))) {
    if (!belongs(*message) || !window.contains(message->id) || !inPage.insert(message->id).second) continue;
    extra.push_back(message);
  }
  if (extra.empty()) return page;
  page.insert(page.end(), extra.begin(), extra.end());
  newestFirst(page);
  return page;
}

QCoro::Task<std::vector<ChatHistory::MessagePtr>> ChatHistory::_fetchLatest() {
  std::vector<MessagePtr> list;
  std::set<std::int64_t> ids;
  std::int64_t fromMessageId = 0;
  for (int pages = 0; pages < 4 && list.size() < 30; ++pages) {
    auto fetch = _fetch(fromMessageId, 0);
    std::vector<MessagePtr> page = co_await fetch;
    if (page.empty()) break;
    for (const auto& message : page) {
      if (ids.insert(message->id).second) list.push_back(message);
    }
    fromMessageId = page.back()->id;
  }
  co_return list;
}

std::vector<std::int64_t> ChatHistory::_addRoots() {
  std::set<std::int64_t> present = idSet();
  std::vector<MessagePtr> roots;
  for (const auto& root : rootMessages_) {
    if (root && present.insert(root->id).second) roots.push_back(root);
  }
  newestFirst(roots);
  // Roots open the thread: they sit at the oldest end, whatever their ids.
  messages_.insert(messages_.end(), roots.begin(), roots.end());
  std::vector<std::int64_t> ids;
  for (const auto& root : roots) ids.push_back(root->id);
  return ids;
}

QCoro::Task<void> ChatHistory::loadInitial() {
  const LiveLog live(this);
  loading_ = true;
  const std::uint64_t ticket = ++replaceTicket_;
  const std::uint64_t version = listVersion_;
  std::exception_ptr failure;
  try {
    // A copy: the cache may replace the chat while the page is on its way.
    const TelegramAccount::ChatPtr chat = account_.chats.value(chatId_);
    if (kind() == Kind::Chat && chat && chat->unreadCount > 0 && chat->lastReadInboxMessageId > 0) {
      const std::int64_t lastRead = chat->lastReadInboxMessageId;
      auto fetch = _fetch(lastRead, -25);
      std::vector<MessagePtr> page = co_await fetch;
      // The first unread message is known only once the page reaches the last read one.
      auto filled = _fillDown(std::move(page), lastRead);
      page = co_await filled;
      if (ticket == replaceTicket_) {
        std::optional<std::int64_t> firstUnread;
        bool hasLast = false;
        for (const auto& m : page) {
          if (m->id > lastRead && !m->isOutgoing && (!firstUnread || m->id < *firstUnread)) firstUnread = m->id;
          if (chat->lastMessage && m->id == chat->lastMessage->id) hasLast = true;
        }
        _replaceAll(std::move(page));
        firstUnreadId_ = firstUnread;
        hasNewer_ = chat->lastMessage ? !hasLast : false;
      }
    } else {
      auto fetch = _fetchLatest();
      std::vector<MessagePtr> list = co_await fetch;
      if (ticket == replaceTicket_) _replaceAll(std::move(list));
    }
    if (ticket == replaceTicket_) {
      hasOlder_ = !messages_.empty();
      if (kind() == Kind::Thread && messages_.size() < 30) _addRoots();
      if (version != listVersion_) _replayLive();
    }
  } catch (const ContextGone&) {
    throw;
  } catch (const TdException&) {
  } catch (...) {
    failure = std::current_exception();
  }
  loading_ = false;
  isLoaded_ = true;
  _notify(changeFrom(version == listVersion_ ? Change::Source::State : Change::Source::NewList));
  if (failure) std::rethrow_exception(failure);
  spawn(loadSponsored(), "sponsored messages");
}

QCoro::Task<void> ChatHistory::loadOlder() {
  if (loading_ || !hasOlder_ || messages_.empty()) co_return;
  loading_ = true;
  const std::uint64_t version = listVersion_;
  const std::int64_t oldest = messages_.back()->id;
  Change change = changeFrom(Change::Source::OlderPage);
  std::exception_ptr failure;
  try {
    auto fetch = _fetch(oldest, 0);
    std::vector<MessagePtr> page = co_await fetch;
    if (page.empty()) page = _withDeleted(std::move(page), Window{.high = oldest - 1});
    if (version == listVersion_) {
      // Older than everything listed, or the order would break. Only a thread's roots, which
      // sit at the old end whatever their ids, can make an older id one listed already.
      std::set<std::int64_t> taken = rootMessages_.empty() ? std::set<std::int64_t>() : idSet();
      const std::int64_t last = messages_.empty() ? INT64_MAX : messages_.back()->id;
      for (const auto& message : page) {
        if (message->id < last && taken.insert(message->id).second) {
          messages_.push_back(message);
          change.inserted.push_back(message->id);
        }
      }
      hasOlder_ = !change.inserted.empty();
      if (!hasOlder_) change.inserted = _addRoots();
      if (loadedBound_ > 0 && messages_.size() > loadedBound_) {
        ++listVersion_;
        const std::size_t drop = messages_.size() - loadedBound_;
        for (std::size_t i = 0; i < drop; ++i) change.removed.push_back(messages_[i]->id);
        messages_.erase(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(drop));
        hasNewer_ = true;
      }
    }
  } catch (const ContextGone&) {
    throw;
  } catch (const TdException&) {
  } catch (...) {
    failure = std::current_exception();
  }
  loading_ = false;
  _notify(change);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ChatHistory::loadNewer() {
  if (loading_ || !hasNewer_ || messages_.empty()) co_return;
  loading_ = true;
  const std::uint64_t version = listVersion_;
  const std::int64_t newest = messages_.front()->id;
  Change change = changeFrom(Change::Source::NewerPage);
  std::exception_ptr failure;
  try {
    auto fetch = _fetch(newest, -49);
    std::vector<MessagePtr> first = co_await fetch;
    // A short page may stop short of the newest loaded message.
    auto filled = _fillDown(std::move(first), newest);
    std::vector<MessagePtr> page = co_await filled;
    if (version == listVersion_) {
      const std::int64_t first = messages_.empty() ? INT64_MIN : messages_.front()->id;
      std::vector<MessagePtr> newer;
      for (const auto& message : page) {
        if (message->id > newest && message->id > first) newer.push_back(message);
      }
      messages_.insert(messages_.begin(), newer.begin(), newer.end());
      for (const auto& message : newer) change.inserted.push_back(message->id);
      hasNewer_ = !newer.empty();
      if (loadedBound_ > 0 && messages_.size() > loadedBound_) {
        ++listVersion_;
        for (std::size_t i = loadedBound_; i < messages_.size(); ++i) change.removed.push_back(messages_[i]->id);
        messages_.resize(loadedBound_);
        hasOlder_ = true;
      }
    }
  } catch (const ContextGone&) {
    throw;
  } catch (const TdException&) {
  } catch (...) {
    failure = std::current_exception();
  }
  loading_ = false;
  _notify(change);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> ChatHistory::jumpTo(std::int64_t messageId) {
  if (indexOf(messageId) >= 0) co_return true;
  const LiveLog live(this);
  const std::uint64_t ticket = ++replaceTicket_;
  std::vector<MessagePtr> page;
  auto holds = [messageId](const std::vector<MessagePtr>& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m->id == messageId; });
  };
  try {
    auto fetch = _fetch(messageId, -25);
    page = co_await fetch;
    // A short page of the newer messages can stop before the message: the page from the
    // message on holds it (without the newer ones, which would leave a gap).
    if (!holds(page) && (page.empty() || page.back()->id > messageId)) {
      auto from = _fetch(messageId, 0);
      page = co_await from;
    }
  } catch (const TdException&) {
    co_return false;
  }
  const bool found = holds(page);
  if (!found) co_return false;
  // A later jump or first load owns the list now; this page is stale.
  if (ticket != replaceTicket_) co_return indexOf(messageId) >= 0;
  _replaceAll(std::move(page));
  hasOlder_ = true;
  hasNewer_ = true;
  _replayLive();
  _notify(changeFrom(Change::Source::NewList));
  co_return true;
}

QCoro::Task<void> ChatHistory::jumpToLatest() {
  if (!hasNewer_) co_return;
  const LiveLog live(this);
  const std::uint64_t ticket = ++replaceTicket_;
  auto fetch = _fetchLatest();
  std::vector<MessagePtr> list = co_await fetch;
  if (ticket != replaceTicket_) co_return;
  _replaceAll(std::move(list));
  hasNewer_ = false;
  hasOlder_ = true;
  _replayLive();
  _notify(changeFrom(Change::Source::NewList));
}

// ---- Live events ----

ChatHistory::MessagePtr ChatHistory::_withJson(const td_api::Message& message, const Json& changes) {
  Json json = message.toJson();
  for (auto it = changes.begin(); it != changes.end(); ++it) json[it.key()] = it.value();
  auto decoded = std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(json));
  if (!decoded) throw std::runtime_error("a patched message did not decode to a message");
  return decoded;
}

ChatHistory::Change ChatHistory::_replace(std::int64_t messageId, const Transform& transform) {
  Change change = changeFrom(Change::Source::Live);
  const int index = indexOf(messageId);
  if (index < 0) return change;
  MessagePtr next = transform(*messages_[static_cast<std::size_t>(index)]);
  if (!next) return change;
  if (next->id == messageId) {
    // Same id, same place: ids order the list.
    messages_[static_cast<std::size_t>(index)] = std::move(next);
    change.replaced.push_back(messageId);
    return change;
  }
  messages_.erase(messages_.begin() + index);
  change.removed.push_back(messageId);
  // A message that got its final id may meet an entry that already holds that id.
  const int twin = indexOf(next->id);
  if (twin >= 0) {
    messages_.erase(messages_.begin() + twin);
    change.replaced.push_back(next->id);
  } else {
    change.inserted.push_back(next->id);
  }
  insertOrdered(next);
  return change;
}

void ChatHistory::_onEvent(const UpdatePtr& update) {
  if (!update) return;
  Applied applied = _apply(*update);
  if (!applied.concerns) return;
  if (replacing_ > 0) liveSinceReplace_.push_back(update);
  if (!applied.quiet) _notify(applied.change);
}

void ChatHistory::_replayLive() {
  // In the order they came: each event acts on the list as the ones before it left it. One the
  // new list's pages already hold acts again to the same end (an edit writes what the page has,
  // a message listed once stays once, a deleted one stays gone).
  const std::vector<UpdatePtr> events = liveSinceReplace_;
  for (const UpdatePtr& update : events) {
    if (update) _apply(*update);
  }
}

ChatHistory::Applied ChatHistory::_apply(const td_api::Update& u) {
  Applied applied;
  applied.concerns = true;
  applied.change = changeFrom(Change::Source::Live);
  const auto other = [] { return Applied{}; };
  // A scheduled message belongs to the chat's scheduled list, never to its history, until it is
  // sent: then it comes again as a new message of its own.
  if (const auto* e = as<td_api::UpdateNewMessage>(u)) {
    const auto& message = e->message;
    if (!message || message->chatId != chatId_ || message->schedulingState || !belongs(*message)) return other();
    applied.quiet = true;
    if (!hasNewer_ && insertOrdered(message)) {
      applied.quiet = false;
      applied.change.inserted.push_back(message->id);
    }
  } else if (const auto* e = as<td_api::UpdateMessageSendSucceeded>(u)) {
    if (!e->message || e->message->chatId != chatId_ || e->message->schedulingState) return other();
    MessagePtr message = e->message;
    applied.change = _replace(e->oldMessageId, [message](const td_api::Message&) { return message; });
  } else if (const auto* e = as<td_api::UpdateMessageSendFailed>(u)) {
    if (!e->message || e->message->chatId != chatId_ || e->message->schedulingState) return other();
    MessagePtr message = e->message;
    applied.change = _replace(e->oldMessageId, [message](const td_api::Message&) { return message; });
  } else if (const auto* e = as<td_api::UpdateMessageContent>(u)) {
    if (e->chatId != chatId_) return other();
    auto content = e->newContent;
    applied.change = _replace(e->messageId, [content](const td_api::Message& m) {
      return td_api::MessageExtensions::copyWith(m, {.content = content});
    });
  } else if (const auto* e = as<td_api::UpdateMessageEdited>(u)) {
    if (e->chatId != chatId_) return other();
    Json changes = Json::object();
    changes["edit_date"] = e->editDate;
    changes["reply_markup"] = e->replyMarkup ? e->replyMarkup->toJson() : Json(nullptr);
    applied.change = _replace(e->messageId, [&changes](const td_api::Message& m) { return _withJson(m, changes); });
  } else if (const auto* e = as<td_api::UpdateMessageInteractionInfo>(u)) {
    if (e->chatId != chatId_) return other();
    Json changes = Json::object();
    changes["interaction_info"] = e->interactionInfo ? e->interactionInfo->toJson() : Json(nullptr);
    applied.change = _replace(e->messageId, [&changes](const td_api::Message& m) { return _withJson(m, changes); });
  } else if (const auto* e = as<td_api::UpdateMessageIsPinned>(u)) {
    if (e->chatId != chatId_) return other();
    const bool pinned = e->isPinned;
    applied.change = _replace(e->messageId, [pinned](const td_api::Message& m) {
      return td_api::MessageExtensions::copyWith(m, {.isPinned = pinned});
    });
  } else if (const auto* e = as<td_api::UpdateDeleteMessages>(u)) {
    if (e->chatId != chatId_ || e->fromCache) return other();
    const MessageArchive* kept = archive();
    const std::set<std::int64_t> gone(e->messageIds.begin(), e->messageIds.end());
    std::erase_if(messages_, [&](const MessagePtr& m) {
      if (!gone.contains(m->id) || (kept && kept->isDeleted(ChatId(chatId_), MessageId(m->id)))) return false;
      applied.change.removed.push_back(m->id);
      return true;
    });
  } else {
    return other();
  }
  return applied;
}

// ---- Viewing ----

void ChatHistory::markViewed(const std::vector<std::int64_t>& messageIds) {
  if (ghostMode_) {
    QPointer<TelegramAccount> account(&account_);
    const std::int64_t chatId = chatId_;
    atEndOfTurn([account, chatId] {
      if (account) account->markReadLocally(ChatId(chatId));
    });
    return;
  }
  std::vector<std::int64_t> fresh;
  for (const std::int64_t id : messageIds) {
    if (id >= 1 && viewedIds_.insert(id).second) fresh.push_back(id);
  }
  if (fresh.empty()) return;
  spawnIgnoringFailure(dropResult(account_.send(td_api::ViewMessages(chatId_, std::move(fresh), true))));
}

void ChatHistory::markSponsoredViewed(std::int64_t messageId) {
  if (!viewedSponsoredIds_.insert(messageId).second) return;
  spawnIgnoringFailure(dropResult(account_.send(td_api::ViewMessages(chatId_, {messageId}, false))));
}

QCoro::Task<void> ChatHistory::loadSponsored() {
  if (kind() != Kind::Chat) co_return;
  const TelegramAccount::ChatPtr* cached = account_.chats.find(chatId_);
  if (!cached || !*cached) co_return;
  const td_api::Chat& chat = **cached;
  const auto user = account_.privateUser(chat);
  if (!isChannel(chat) && !(user && isBot(*user))) co_return;
  try {
    auto request = guarded(this, account_.send(td_api::GetChatSponsoredMessages(chatId_)));
    auto answer = co_await request;
    if (answer) sponsoredMessages_ = answer->messages;
    _notify(changeFrom(Change::Source::State));
  } catch (const TdException& error) {
    debugLog("sponsored messages unavailable: " + error.message());
  }
}

QCoro::Task<std::shared_ptr<const td_api::Ok>> ChatHistory::clickSponsored(const td_api::SponsoredMessage& message) {
  return account_.send(td_api::ClickChatSponsoredMessage(chatId_, message.messageId));
}

void ChatHistory::dismissDeleted(std::int64_t messageId) {
  if (MessageArchive* kept = archive()) kept->forget(ChatId(chatId_), MessageId(messageId));
  Change change = changeFrom(Change::Source::Live);
  if (std::erase_if(messages_, [messageId](const MessagePtr& m) { return m->id == messageId; }) > 0) {
    change.removed.push_back(messageId);
  }
  _notify(change);
}

void ChatHistory::dispose() {
  if (disposed_) return;
  disposed_ = true;
  subscription_.cancel();
  spawnIgnoringFailure(dropResult(account_.send(td_api::CloseChat(chatId_))));
  changes_.close();
}

}  // namespace norvel
