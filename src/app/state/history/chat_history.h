#pragma once

#include "app/core/async/broadcast_stream.h"
#include "app/core/async/subscription.h"
#include "tdlib_ex/td_api_fwd.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace norvel {

class TelegramAccount;
class MessageArchive;

// The paged, live list of the messages of one chat, one message thread or one forum topic,
// newest first, each id once, with the archive's kept deletions merged in.
//
// Made by the chat screen when it opens and disposed when it closes; the account must
// outlive it. Lives on the UI thread. It follows the account's message events from its
// construction; every change of the list or of its flags calls the listeners synchronously,
// until dispose(), with a Change that says which ids came, went or were replaced and why, so a
// list model applies it to its rows without comparing the whole list. Loads that are in flight when the history is destroyed end
// quietly. A page that arrives after the list was replaced meanwhile (by a jump or a newer
// load) is dropped, so overlapping loads never mix two lists. A list that replaces the whole
// one (the first load, jumps) takes the live events that came while its pages were on the way
// (new, sent, edited and deleted messages), so none is lost to pages answered before them.
class ChatHistory final : public QObject {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using SponsoredPtr = std::shared_ptr<const td_api::SponsoredMessage>;
  using UpdatePtr = std::shared_ptr<const td_api::Update>;
  using Transform = std::function<MessagePtr(const td_api::Message&)>;

  static constexpr std::int64_t kPageSize = 50;

  // Message ids from `low` to `high`, both included; `high` empty: no upper bound.
  struct Window {
    std::int64_t low = INT64_MIN;
    std::optional<std::int64_t> high;
    bool contains(std::int64_t id) const { return id >= low && (!high || id <= *high); }
  };

  ChatHistory(TelegramAccount& account, std::int64_t chatId, bool ghostMode, std::optional<std::int64_t> threadId = {},
              std::vector<MessagePtr> rootMessages = {}, std::optional<std::int64_t> forumTopicId = {});
  ~ChatHistory() override;

  TelegramAccount& account() const { return account_; }
  std::int64_t chatId() const { return chatId_; }
  const std::optional<std::int64_t>& threadId() const { return threadId_; }
  const std::optional<std::int64_t>& forumTopicId() const { return forumTopicId_; }
  // The thread's root messages, shown above its oldest message; counts from the next page at
  // the old end on (given before the first load, they show with the last page).
  void setRootMessages(std::vector<MessagePtr> roots) { rootMessages_ = std::move(roots); }
  bool ghostMode() const { return ghostMode_; }
  // Switches read marking between the network and local-only marking from the next call on.
  void setGhostMode(bool on) { ghostMode_ = on; }

  const std::vector<MessagePtr>& messages() const { return messages_; }
  bool loading() const { return loading_; }
  bool hasOlder() const { return hasOlder_; }
  bool hasNewer() const { return hasNewer_; }
  bool isLoaded() const { return isLoaded_; }
  const std::optional<std::int64_t>& firstUnreadId() const { return firstUnreadId_; }
  const std::vector<SponsoredPtr>& sponsoredMessages() const { return sponsoredMessages_; }
  bool disposed() const { return disposed_; }

  // What one notification changed, in ids of messages(). `inserted` ids are listed now (at
  // their place in the list, newest first), `removed` ones are not any more, `replaced` ones
  // kept their id and place but hold a new message object. A message that got its final id on
  // sending is the removal of the old id and the insertion (or replacement) of the new one.
  struct Change {
    enum class Source {
      OlderPage,  // a page at the old end (and the thread's roots after the last page)
      NewerPage,  // a page at the new end
      Live,       // an event of the chat: a new, sent, edited or deleted message
      NewList,    // the whole list was replaced (first load, jumps): nothing else is listed
      State,      // only the flags or the sponsored messages changed
    };
    Source source = Source::State;
    std::vector<std::int64_t> inserted;
    std::vector<std::int64_t> replaced;
    std::vector<std::int64_t> removed;
    bool operator==(const Change&) const = default;
  };

  // Called after every change until dispose(); dropped once `context` is destroyed.
  Subscription addListener(QObject* context, std::function<void()> listener);
  Subscription addChangeListener(QObject* context, std::function<void(const Change&)> listener);

  // The first load: around the last read message when the chat has unread messages, else the
  // latest messages. A TDLib error leaves the list as it was.
  QCoro::Task<void> loadInitial();
  // One more page at the old or the new end; nothing while a load runs or at that end.
  QCoro::Task<void> loadOlder();
  QCoro::Task<void> loadNewer();
  // Makes the message present in the list; false when it cannot (a TDLib error included).
  QCoro::Task<bool> jumpTo(std::int64_t messageId);
  // When the list does not reach the newest message, replaces it with the latest messages.
  QCoro::Task<void> jumpToLatest();
  int indexOf(std::int64_t messageId) const;

  // Drops loaded messages at the old or the new end until at most `keep` are left; that end
  // then has pages again. Listeners get the removed ids (Source::State). A page on its way
  // for the list before the trim is dropped, so no gap opens.
  void trimOlder(std::size_t keep);
  void trimNewer(std::size_t keep);
  // At most `bound` loaded messages after a page (0: no bound): a page at one end drops the
  // messages beyond the bound at the other end in its own change (listed as removed), and that
  // end then has pages again. One change, so a list follows the page and its trim at once.
  void setLoadedBound(std::size_t bound) { loadedBound_ = bound; }

  // Reports seen messages once each; in ghost mode only reads the chat locally.
  void markViewed(const std::vector<std::int64_t>& messageIds);
  void markSponsoredViewed(std::int64_t messageId);
  QCoro::Task<void> loadSponsored();
  QCoro::Task<std::shared_ptr<const td_api::Ok>> clickSponsored(const td_api::SponsoredMessage& message);
  // Drops a kept deletion from the archive and from the list.
  void dismissDeleted(std::int64_t messageId);
  void dispose();

  // Whether a message belongs to this history (the thread or the topic; any for a chat).
  bool belongs(const td_api::Message& message) const;

  // ---- Steps ----
  QCoro::Task<std::vector<MessagePtr>> _fetch(std::int64_t fromMessageId, std::int64_t offset);
  // A page (newest first) around a message, completed with older pages down to `downTo`
  // (included when it exists) where TDLib answered it short.
  QCoro::Task<std::vector<MessagePtr>> _fillDown(std::vector<MessagePtr> page, std::int64_t downTo);
  std::vector<MessagePtr> _withDeleted(std::vector<MessagePtr> page, const Window& window) const;
  QCoro::Task<std::vector<MessagePtr>> _fetchLatest();
  // Appends the roots not listed yet at the old end; their ids.
  std::vector<std::int64_t> _addRoots();
  void _onEvent(const UpdatePtr& update);
  // What a live event does to the list: nothing when it is not about this history; else its
  // change, told to the listeners unless `quiet` (a new message that was not taken).
  struct Applied {
    bool concerns = false;
    bool quiet = false;
    Change change;
  };
  Applied _apply(const td_api::Update& update);
  // Applies again, over a list that just replaced the whole one, the live events that came
  // since the oldest load or jump that replaces the list began; told with the new list.
  void _replayLive();
  // Replaces the message in place (or moves it when its id changed); what changed, for _notify.
  Change _replace(std::int64_t messageId, const Transform& transform);
  // The message's JSON form with `changes` written over it, decoded again; throws when the
  // result is not a message.
  static MessagePtr _withJson(const td_api::Message& message, const td_api::Json& changes);
  void _replaceAll(std::vector<MessagePtr> list);
  void _notify(const Change& change);

 private:
  enum class Kind { Chat, Thread, Topic };
  Kind kind() const;
  MessageArchive* archive() const;
  // Puts a message at its place by id; false when the id is already there.
  bool insertOrdered(const MessagePtr& message);
  std::set<std::int64_t> idSet() const;
  friend class LiveLog;

  TelegramAccount& account_;
  const std::int64_t chatId_;
  const std::optional<std::int64_t> forumTopicId_;
  const std::optional<std::int64_t> threadId_;
  std::vector<MessagePtr> rootMessages_;
  bool ghostMode_;
  std::vector<MessagePtr> messages_;
  bool loading_ = false;
  bool hasOlder_ = true;
  bool hasNewer_ = false;
  bool isLoaded_ = false;
  std::optional<std::int64_t> firstUnreadId_;
  std::vector<SponsoredPtr> sponsoredMessages_;
  std::set<std::int64_t> viewedSponsoredIds_;
  Subscription subscription_;
  std::set<std::int64_t> viewedIds_;
  bool disposed_ = false;
  // Raised by every _replaceAll: a page asked for before it belongs to another list.
  std::uint64_t listVersion_ = 0;
  std::size_t loadedBound_ = 0;
  // Taken by every operation that replaces the list; only the latest one may replace it.
  std::uint64_t replaceTicket_ = 0;
  // The loads and jumps that will replace the list, under way; the live events of this
  // history since the oldest of them began (see _replayLive).
  int replacing_ = 0;
  std::vector<UpdatePtr> liveSinceReplace_;
  BroadcastStream<Change> changes_;
};

}  // namespace norvel
