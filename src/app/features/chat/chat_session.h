#pragma once

#include "app/core/async/subscription.h"
#include "app/core/ids.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/history/chat_history.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

namespace norvel {

class TelegramAccount;

// Which messages a session is about: a whole chat, or one forum topic or one message thread of
// it (those list other messages, so they are sessions of their own).
struct ChatSessionKey {
  ChatId chatId;
  std::optional<std::int64_t> forumTopicId;
  std::optional<std::int64_t> messageThreadId;
  friend auto operator<=>(const ChatSessionKey&, const ChatSessionKey&) = default;
  // The key as the holder's name shows it: "<chat>", "<chat>/topic <id>", "<chat>/thread <id>".
  friend std::ostream& operator<<(std::ostream& out, const ChatSessionKey& key) {
    out << key.chatId.value();
    if (key.forumTopicId) out << "/topic " << *key.forumTopicId;
    if (key.messageThreadId) out << "/thread " << *key.messageThreadId;
    return out;
  }
};

// The logic of one open chat, which any number of views attach to: its history (the loaded
// messages and their paging), the topic or thread its messages go to, the message a reply will
// answer and the quotes picked for replies, the message being edited, the selected messages and
// the chat's pinned message. It owns no widgets.
//
// Made by chatSessionProvider, one per key and container, so every view of the same chat
// shares it; a view keeps it alive by listening to its holder, and the holder releases it (and
// disposes it, which closes the chat in TDLib) at the end of the turn in which the last view
// let go. The account must outlive it (the session keeps it). UI thread only.
//
// Rules it keeps: starting a reply ends an edit and starting an edit ends a reply (the composer
// holds one of them at a time; each can still be set alone); a message TDLib deletes for good
// leaves the selection and ends an edit of it. The pinned message is asked for by refreshPinned
// (which the views call after the first page) and again whenever a message of the chat is
// pinned or unpinned, or the one shown is edited or deleted; only the latest answer counts. Each change emits its signal
// once, after the state changed; setting what is already there emits nothing.
class ChatSession final : public QObject {
  Q_OBJECT

 public:
  using MessagePtr = ChatHistory::MessagePtr;
  using QuotePtr = std::shared_ptr<const td_api::InputTextQuote>;

  ChatSession(std::shared_ptr<TelegramAccount> account, ChatSessionKey key, bool ghostMode);
  ~ChatSession() override;

  const ChatSessionKey& key() const { return key_; }
  ChatId chatId() const { return key_.chatId; }
  TelegramAccount& account() const { return *account_; }
  ChatHistory& history() const { return *history_; }

  // The first load of the history, once per session: a later view finds it loaded or loading.
  QCoro::Task<void> open();
  // Whether open() was called.
  bool opened() const { return opened_; }
  // Gives a thread's root messages to a history that has not loaded yet; ignored after.
  void offerRootMessages(std::vector<MessagePtr> roots);

  // The forum topic or message thread of the chat that the session's messages, drafts and chat
  // actions go to (a thread before a topic when the key names both); null for the whole chat.
  const MessageTopicPtr& topic() const { return topic_; }

  // The quote the user picked for a reply to a message of the session, by the message's id;
  // null for none. A plain reply drops it, a sent reply keeps it for the next reply.
  QuotePtr replyQuote(MessageId messageId) const;
  void setReplyQuote(MessageId messageId, QuotePtr quote);
  void dropReplyQuote(MessageId messageId);
  // The reply target with its quote, as the send functions take it; nothing while there is no
  // reply target.
  std::optional<ReplyTarget> replyTarget() const;

  // The reply target and the edit target; null: none.
  const MessagePtr& replyTo() const { return replyTo_; }
  const MessagePtr& editing() const { return editing_; }
  void setReplyTo(MessagePtr message);
  void setEditing(MessagePtr message);
  // A reply or an edit begun from a message's menu: the other target ends.
  void startReply(MessagePtr message);
  void startEdit(MessagePtr message);

  // What Escape ends, the first that applies: the selection, else the edit, else the reply.
  // escape() answers false when none of them is there (the view then closes the chat).
  bool escapable() const { return selecting() || editing_ || replyTo_; }
  bool escape();

  // The selection, by message id.
  const std::set<MessageId>& selection() const { return selection_; }
  bool selecting() const { return !selection_.empty(); }
  void toggleSelected(MessageId messageId);
  void clearSelection();
  // The loaded messages that are selected, ascending by id.
  std::vector<MessagePtr> selectedMessages() const;

  // The chat's pinned message, null while there is none or it was hidden.
  const MessagePtr& pinned() const { return pinned_; }
  QCoro::Task<void> refreshPinned();
  // Hides the pinned message until it is loaded again.
  void hidePinned();

  // Disposes the history (closing the chat in TDLib) and stops following the account; the
  // holder calls it when it releases the session.
  void dispose();
  bool disposed() const { return disposed_; }

 Q_SIGNALS:
  void historyChanged(const ChatHistory::Change& change);
  void replyChanged();
  void editChanged();
  void selectionChanged();
  void pinnedChanged();

 private:
  void onMessageEvent(const td_api::Update& update);

  const std::shared_ptr<TelegramAccount> account_;
  const ChatSessionKey key_;
  const MessageTopicPtr topic_;
  std::map<MessageId, QuotePtr> replyQuotes_;
  std::unique_ptr<ChatHistory> history_;
  Subscription historyChanges_;
  Subscription messageEvents_;
  MessagePtr replyTo_;
  MessagePtr editing_;
  std::set<MessageId> selection_;
  MessagePtr pinned_;
  // Raised by each refresh: only the latest answer is kept.
  std::uint64_t pinnedTicket_ = 0;
  bool opened_ = false;
  bool disposed_ = false;
};

// The session of a chat, made on first use from the container's account (accountProvider) and
// ghost mode (settingsProvider, off without settings), released when no view listens any
// longer. A view listens (ProviderContainer::listen) for as long as it shows the chat.
extern const Family<ChatSessionKey, Provider<std::shared_ptr<ChatSession>>> chatSessionProvider;

}  // namespace norvel
