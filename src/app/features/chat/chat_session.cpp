/*
 * Keeps the state of one open chat, or of one thread or forum topic in it: the history, the reply
 * and edit targets, reply quotes, the selection and the pinned message. Setters change a field and
 * emit a signal when it changed, while the account's message events come in through onMessageEvent
 * and bring the same fields in line with deletions, pins and edits. The provider creates the
 * session, open loads the history once, and dispose cuts the listeners.
 */
#include "app/features/chat/chat_session.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

#include <algorithm>

namespace norvel {

namespace {

bool ghostModeOf(Ref& ref) {
  try {
    return ref.read(settingsProvider).ghostMode;
  } catch (...) {
    return false;  // no settings in this container: the network marks messages read
  }
}

// A thread id wins when the key has both ids; null stands for the chat as a whole.
MessageTopicPtr topicOf(const ChatSessionKey& key) {
  if (key.messageThreadId) return std::make_shared<td_api::MessageTopicThread>(*key.messageThreadId);
  if (key.forumTopicId) return std::make_shared<td_api::MessageTopicForum>(*key.forumTopicId);
  return nullptr;
}

}  // namespace

const Family<ChatSessionKey, Provider<std::shared_ptr<ChatSession>>> chatSessionProvider(
    "chatSessionProvider",
    [](const ChatSessionKey& key) {
      return [key](Ref& ref) {
        // Read, never watched: a new account or setting must not replace the open session.
        auto session = std::make_shared<ChatSession>(ref.read(accountProvider), key, ghostModeOf(ref));
        // A weak pointer, so the callback does not itself keep the session alive. Others may still
        // hold the session when the provider lets go, and they then have a disposed one.
        ref.onDispose([weak = std::weak_ptr<ChatSession>(session)] {
          if (const auto alive = weak.lock()) alive->dispose();
        });
        return session;
      };
    },
    {.autoDispose = true});

ChatSession::ChatSession(std::shared_ptr<TelegramAccount> account, ChatSessionKey key, bool ghostMode)
    : account_(std::move(account)), key_(key), topic_(topicOf(key_)) {
  history_ = std::make_unique<ChatHistory>(*account_, key_.chatId.value(), ghostMode, key_.messageThreadId,
                                           std::vector<MessagePtr>{}, key_.forumTopicId);
  historyChanges_ =
      history_->addChangeListener(this, [this](const ChatHistory::Change& change) { Q_EMIT historyChanged(change); });
  messageEvents_ = account_->messageEvents().listen(this, [this](const ChatHistory::UpdatePtr& update) {
    catchAll("chat session event", [this, &update] {
      if (update) onMessageEvent(*update);
    });
  });
}

ChatSession::~ChatSession() { dispose(); }

// Runs from the provider and again from the destructor, hence the guard. The listeners capture
// this and are cancelled before the history is disposed; the history object itself stays allocated
// until the session is destroyed.
void ChatSession::dispose() {
  if (disposed_) return;
  disposed_ = true;
  messageEvents_.cancel();
  historyChanges_.cancel();
  history_->dispose();
}

QCoro::Task<void> ChatSession::open() {
  if (opened_) co_return;
  // Set before the wait, so a second call returns at once, whether the first load is still running
  // or has failed.
  opened_ = true;
  auto first = history_->loadInitial();
  co_await first;
}

void ChatSession::offerRootMessages(std::vector<MessagePtr> roots) {
  // Root messages count only before open; later ones are ignored.
  if (opened_ || roots.empty()) return;
  history_->setRootMessages(std::move(roots));
}

ChatSession::QuotePtr ChatSession::replyQuote(MessageId messageId) const {
  const auto found = replyQuotes_.find(messageId);
  return found == replyQuotes_.end() ? nullptr : found->second;
}

void ChatSession::setReplyQuote(MessageId messageId, QuotePtr quote) {
  // A null quote erases the entry, so this setter never stores a null in the map.
  if (!quote) {
    dropReplyQuote(messageId);
    return;
  }
  replyQuotes_[messageId] = std::move(quote);
}

void ChatSession::dropReplyQuote(MessageId messageId) { replyQuotes_.erase(messageId); }

// The quote is looked up by message id at each call, and changing the target does not erase it:
// going from A to B and back to A finds A's quote again.
std::optional<ReplyTarget> ChatSession::replyTarget() const {
  if (!replyTo_) return std::nullopt;
  return ReplyTarget(replyTo_->id, replyQuote(MessageId(replyTo_->id)));
}

void ChatSession::setReplyTo(MessagePtr message) {
  // Compares pointers, not ids, so a newer object of the same message still counts as a change.
  if (message == replyTo_) return;
  replyTo_ = std::move(message);
  Q_EMIT replyChanged();
}

void ChatSession::setEditing(MessagePtr message) {
  if (message == editing_) return;
  editing_ = std::move(message);
  Q_EMIT editChanged();
}

// Clears the edit before setting the reply, so listeners never see the new reply beside an old
// edit; startEdit does the reverse. The plain setters do not clear each other.
void ChatSession::startReply(MessagePtr message) {
  setEditing(nullptr);
  setReplyTo(std::move(message));
}

void ChatSession::startEdit(MessagePtr message) {
  setReplyTo(nullptr);
  setEditing(std::move(message));
}

// Undoes one layer per call, in the order selection, edit, reply. False means there was nothing to
// undo and the caller may use the key itself.
bool ChatSession::escape() {
  if (selecting()) {
    clearSelection();
  } else if (editing_) {
    setEditing(nullptr);
  } else if (replyTo_) {
    setReplyTo(nullptr);
  } else {
    return false;
  }
  return true;
}

void ChatSession::toggleSelected(MessageId messageId) {
  if (!selection_.erase(messageId)) selection_.insert(messageId);
  Q_EMIT selectionChanged();
}

void ChatSession::clearSelection() {
  if (selection_.empty()) return;
  selection_.clear();
  Q_EMIT selectionChanged();
}

// Only messages in the loaded history are returned, so the result can be shorter than the
// selection. With history 9, 7, 4 and selected 4 and 9, the loop collects 9, 4 and the reversal
// gives 4, 9.
std::vector<ChatSession::MessagePtr> ChatSession::selectedMessages() const {
  std::vector<MessagePtr> out;
  for (const auto& message : history_->messages()) {
    if (selection_.contains(MessageId(message->id))) out.push_back(message);
  }
  std::reverse(out.begin(), out.end());  // the history is newest first
  return out;
}

QCoro::Task<void> ChatSession::refreshPinned() {
  QPointer<ChatSession> self(this);
  const std::uint64_t ticket = ++pinnedTicket_;
  const std::shared_ptr<TelegramAccount> account = account_;
  auto ask = ChatActions::pinnedMessage(*account, key_.chatId.value());
  MessagePtr pinned = co_await ask;
  // An older answer never replaces the one of a later refresh.
  if (!self || disposed_ || ticket != pinnedTicket_) co_return;
  pinned_ = std::move(pinned);
  Q_EMIT pinnedChanged();
}

// Clears only the session's copy; a later refreshPinned can bring the message back.
void ChatSession::hidePinned() {
  if (!pinned_) return;
  pinned_.reset();
  Q_EMIT pinnedChanged();
}

void ChatSession::onMessageEvent(const td_api::Update& update) {
  const std::int64_t chatId = key_.chatId.value();
  if (const auto* pin = td_api::as<td_api::UpdateMessageIsPinned>(&update)) {
    if (pin->chatId == chatId) spawn(refreshPinned(), "pinned message");
    return;
  }
  if (const auto* gone = td_api::as<td_api::UpdateDeleteMessages>(&update)) {
    // Deletions that TDLib does not mark permanent leave the state as it is.
    if (gone->chatId != chatId || !gone->isPermanent) return;
    const auto deleted = [&](std::int64_t id) {
      return std::find(gone->messageIds.begin(), gone->messageIds.end(), id) != gone->messageIds.end();
    };
    bool left = false;
    // The erase stands left of the ||, so it runs for every id; the other way round, the first hit
    // would skip the rest. One signal then covers them all.
    for (const std::int64_t id : gone->messageIds) left = selection_.erase(MessageId(id)) > 0 || left;
    if (left) Q_EMIT selectionChanged();
    if (editing_ && deleted(editing_->id)) setEditing(nullptr);
    if (pinned_ && deleted(pinned_->id)) spawn(refreshPinned(), "pinned message");
    return;
  }
  if (!pinned_) return;
  // pinned_ is an object fetched earlier, so an edit of that message is picked up by asking again.
  if (const auto* content = td_api::as<td_api::UpdateMessageContent>(&update)) {
    if (content->chatId == chatId && content->messageId == pinned_->id) spawn(refreshPinned(), "pinned message");
  }
}

}  // namespace norvel

#include "moc_chat_session.cpp"
