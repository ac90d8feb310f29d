#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/state/history/linked_map.h"
#include "app/state/telegram/account_journals.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvel {

class FileSaver;
class TelegramAccount;

// One earlier version of an edited message: its content before the edit and when that
// content was written (the edit date before the edit, else the send date).
struct EditVersion {
  std::shared_ptr<const td_api::MessageContent> content;
  std::int64_t date = 0;
};

// The per-account archive of incoming messages that other people deleted and of the earlier
// versions of edited messages, kept in the file "velq_archive.json" of the account's data
// directory.
//
// Owned by the TelegramAccount (made through its archive factory, see installJournals), which
// loads it before the first update, feeds it from its update handling before the matching
// message event goes out, and saves it at once when disposed. Chat histories, the message
// menu and the settings read it. Lives on the UI thread; the reading and decoding of the file
// run on a short-lived worker thread, its encoding and writing on the archive's FileSaver.
//
// Only messages seen in this run of the program (received, or loaded by a chat history) can
// be archived when they are deleted: `recent` holds the last 5000 of them. A deletion is kept
// only when a person made it: one that a self-destruct or auto-delete timer made, as the
// message's own timing tells, drops the message with everything kept of it, and so does media
// that expired. Messages of secret chats are never kept. Each message keeps its newest 20
// earlier versions and the number of older ones it lost.
//
// `revision` is raised by every change and after a load; a change is saved 2 s after the last
// one, and never later than 5 s after the first one not yet saved, however many follow.
class MessageArchive final : public AccountMessageArchive {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using ContentPtr = std::shared_ptr<const td_api::MessageContent>;

  static constexpr std::size_t kRecentLimit = 5000;
  static constexpr std::size_t kDeletedLimit = 3000;
  static constexpr std::size_t kEditedLimit = 3000;
  static constexpr std::size_t kVersionLimit = 20;
  static constexpr Clock::Duration kSaveDelay = std::chrono::seconds(2);
  static constexpr Clock::Duration kSaveLongestWait = std::chrono::seconds(5);
  // A deletion this close before the time a message's timer was due is the timer's: the due
  // time is reckoned from when the copy arrived, a little after TDLib reckoned it.
  static constexpr Clock::Duration kTimerSlack = std::chrono::seconds(5);
  static constexpr Clock::Duration kClearWindow = std::chrono::seconds(30);

  // A kept deletion or an earlier version with its JSON text as the file holds it: entries
  // never change once stored, so each is encoded once, not at every save, and a save's
  // snapshot shares the texts instead of copying them.
  using Text = std::shared_ptr<const std::string>;
  struct KeptMessage {
    MessagePtr message;
    Text json;
  };
  // `text` is the whole version object of the file ({"c":...,"d":...}). A version the program
  // cannot decode has no content and is kept as it was written.
  struct KeptVersion {
    EditVersion version;
    Text text;
  };
  // The versions of one message, oldest first, and how many older ones were dropped.
  struct EditChain {
    std::vector<KeptVersion> versions;
    std::int64_t dropped = 0;
  };

  // What the file holds, in file order. What the program cannot decode is kept as written:
  // elements of "deleted" in `unreadDeleted`, versions without content in their chain, keys
  // of other meaning in `extra`. `damaged`: a part of the file has a shape nothing can be
  // kept of (such as a "deleted" that is not a list); the file is then copied aside.
  struct Tables {
    LinkedMap<std::string, KeptMessage> deleted;
    LinkedMap<std::string, EditChain> edits;
    std::vector<Text> unreadDeleted;
    std::vector<std::pair<std::string, Text>> extra;
    bool damaged = false;
    // Elements that could not be decoded, and the first reason.
    std::size_t skipped = 0;
    std::string firstProblem;
  };

  MessageArchive(QString path, Clock& clock);
  ~MessageArchive() override;

  // Switched by the signed-in shell from the settings of the same names; read at every
  // operation.
  bool keepDeleted = true;
  bool keepEditHistory = true;
  Counter revision;

  const QString& path() const { return path_; }

  // Reads the file on a worker thread and adds what it holds. A file that cannot be read at
  // all is moved aside (".bad") so that the next save cannot destroy it, one with a part of
  // the wrong shape copied there; elements that do not decode are kept as written, to be
  // saved again, with one debug line. Never fails.
  QCoro::Task<void> load() override;
  // Trims the tables to their limits and hands a snapshot to the writer at once; completes
  // when the file holds it. A failure of the file system is written to the debug log; the
  // tables stay and the next change saves again.
  QCoro::Task<void> save() override;
  // Blocks until every save handed to the writer is on disk (tests, the kill harness).
  void waitForWrites();

  void remember(const MessagePtr& message) override;
  void onSendSucceeded(const MessagePtr& message, MessageId oldMessageId) override;
  void onEdited(ChatId chatId, MessageId messageId, std::int64_t editDate) override;
  void onContentChanged(ChatId chatId, MessageId messageId, const ContentPtr& content) override;
  void onDeleted(ChatId chatId, const std::vector<MessageId>& messageIds) override;

  void setKept(bool deleted, bool editHistory) override {
    keepDeleted = deleted;
    keepEditHistory = editHistory;
  }
  // Which chats are secret chats: their messages are never remembered, and what an older
  // file kept of them is dropped at the next save.
  void setSecretChatTest(std::function<bool(ChatId)> isSecret) override { isSecretChat_ = std::move(isSecret); }
  // Before the user's own deletion is sent: those deletions are never archived.
  void markOwnDelete(ChatId chatId, const std::vector<MessageId>& messageIds) override;
  // Before a request that clears or deletes the chat is sent: deletions of the chat in the
  // next 30 s are not archived. Returns the clear's mark; call chatClearFinished with it and
  // the request's outcome.
  std::uint64_t markChatCleared(ChatId chatId) override;
  // A clear of the messages dated from `minDate` to `maxDate` (Unix seconds, both included):
  // within the 30 s, deletions of messages dated in the range are not archived, those of
  // messages outside it are; on success only the range's kept deletions and versions are
  // dropped. A message whose date the archive never saw counts as outside the range.
  std::uint64_t markRangeCleared(ChatId chatId, std::int64_t minDate, std::int64_t maxDate);
  // After that request: on success the chat's kept deletions and versions are dropped and
  // the 30 s run from the clear's start; on failure nothing is dropped and this clear's mark
  // is withdrawn (another clear of the chat keeps its own), so a failed clear loses nothing.
  void chatClearFinished(ChatId chatId, std::uint64_t clearMark, bool succeeded) override;
  // Before the user deletes every message of `sender` in the chat (moderation): the messages
  // of that sender the archive has seen in the chat count as the user's own deletions, and so
  // do the sender's deletions in the chat for the next 30 s. Returns the mark; call
  // senderDeleteFinished with it and the request's outcome.
  std::uint64_t markSenderDeleted(ChatId chatId, const td_api::MessageSender& sender);
  // On failure the mark is withdrawn and those messages are archived again as they would have
  // been; on success the 30 s run from the mark's start.
  void senderDeleteFinished(std::uint64_t mark, bool succeeded);
  // The same for the clear of one topic of a direct-messages group: the topic's messages the
  // archive holds are own deletions, and so are the topic's deletions for the next 30 s. Finish
  // it with senderDeleteFinished.
  std::uint64_t markDirectTopicCleared(ChatId chatId, std::int64_t topicId);

  // Empty while keepDeleted is off; else the chat's kept deletions, oldest archived first.
  std::vector<MessagePtr> deletedIn(ChatId chatId) const;
  bool isDeleted(ChatId chatId, MessageId messageId) const;
  // Empty while keepEditHistory is off; else the earlier versions, oldest first.
  std::vector<EditVersion> versionsOf(ChatId chatId, MessageId messageId) const;
  // How many versions older than those of versionsOf were dropped (0 while keepEditHistory is
  // off).
  std::int64_t droppedVersionsOf(ChatId chatId, MessageId messageId) const;
  void forget(ChatId chatId, MessageId messageId);
  // What is stored, whatever the two switches say.
  int deletedCount() const { return static_cast<int>(deleted_.size()); }
  int editedCount() const { return static_cast<int>(edits_.size()); }
  void clear();

  // "-12:345"
  static std::string _key(ChatId chatId, MessageId messageId);
  // The plain text of a content: that of a text message, or the caption of a photo, video,
  // document, audio, animation or voice note. Other kinds have none.
  static std::optional<std::string> textOf(const td_api::MessageContent* content);
  // The file's text for the tables as they stand (compact JSON).
  QByteArray _encode() const;
  // The text of a file that holds `tables`, everything kept as it was read; any thread.
  static QByteArray _encode(const Tables& tables);
  // Reads and decodes a file; any thread. Throws std::runtime_error when the file cannot be
  // read at all (missing, not JSON, not an object).
  static Tables _read(const QString& path);
  // Decodes a file's text, the same way; any thread.
  static Tables _decode(const QByteArray& text);

  bool saveScheduled() const { return static_cast<bool>(saveTimer_); }
  std::size_t recentCount() const { return recent_.size(); }
  bool isRemembered(ChatId chatId, MessageId messageId) const { return recent_.contains(_key(chatId, messageId)); }

 private:
  // A recently seen message and when its copy arrived, which its timers count from.
  struct Seen {
    MessagePtr message;
    Clock::TimePoint at;
  };

  void _changed();
  void trim();
  bool isSecret(ChatId chatId) const { return isSecretChat_ && isSecretChat_(chatId); }
  // Whether the copy's own timer (self-destruct, auto-delete) deleted it.
  bool deletedByTimer(const Seen& seen) const;
  // Drops everything kept of the message; returns whether anything was.
  bool dropKept(const std::string& key);
  // Whether a clear of the chat that began less than 30 s ago covers a message of that date.
  bool justCleared(ChatId chatId, std::optional<std::int64_t> messageDate) const;
  // The send date of a message the archive knows: the recent copy, the kept deletion, else the
  // date of its oldest kept version.
  std::optional<std::int64_t> messageDate(const std::string& key) const;

  QString path_;
  Clock& clock_;
  LinkedMap<std::string, Seen> recent_;
  LinkedMap<std::string, KeptMessage> deleted_;
  LinkedMap<std::string, EditChain> edits_;
  std::vector<Text> unreadDeleted_;
  std::vector<std::pair<std::string, Text>> extra_;
  std::function<bool(ChatId)> isSecretChat_;
  // When the oldest change not yet handed to the writer was made.
  std::optional<Clock::TimePoint> firstUnsaved_;
  std::set<std::string> ownDeletes_;
  // When the latest clear of each chat that succeeded began.
  std::map<ChatId, Clock::TimePoint> clearedChats_;
  // The dates a clear by date covers, both included.
  struct DateRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
    bool contains(std::int64_t date) const { return date >= min && date <= max; }
  };
  // Clears by date that succeeded less than 30 s ago: the chat, when it began, its range.
  struct ClearedRange {
    ChatId chatId;
    Clock::TimePoint since;
    DateRange range;
  };
  std::vector<ClearedRange> clearedRanges_;
  // The clears still waiting for their outcome, by mark: the chat, when the clear began and,
  // for a clear by date, its range.
  struct PendingClear {
    ChatId chatId;
    Clock::TimePoint since;
    std::optional<DateRange> range;
  };
  std::map<std::uint64_t, PendingClear> pendingClears_;
  // Deletions of all messages of one sender in a chat, by mark: the sender as "u<id>" or
  // "c<id>", when it began, and the keys it marked as own deletions.
  // Also the clear of one direct-messages topic: then `sender` is "t<topic id>".
  struct SenderDelete {
    ChatId chatId;
    std::string sender;
    Clock::TimePoint since;
    std::vector<std::string> marked;
  };
  std::map<std::uint64_t, SenderDelete> senderDeletes_;
  bool justDeletedBySender(ChatId chatId, const MessagePtr& copy) const;
  // Marks the held messages of the chat whose group key (a sender's, a topic's) is `group`.
  std::uint64_t markGroupDeleted(ChatId chatId, std::string group, std::string (*groupOf)(const td_api::Message&));
  std::uint64_t nextClearMark_ = 1;
  Clock::TimerHandle saveTimer_;
  std::unique_ptr<FileSaver> saver_;
  // Timers and the worker's answer are delivered to this object, so they stop with the
  // archive.
  QObject anchor_;
};

// The account's archive when it is a MessageArchive (installJournals makes it one), else
// nullptr.
MessageArchive* messageArchiveOf(TelegramAccount& account);

}  // namespace norvel
