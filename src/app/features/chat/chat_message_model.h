#pragma once

#include "app/core/async/subscription.h"
#include "app/core/ids.h"
#include "app/state/history/chat_history.h"
#include "app/widgets/list_model_base.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norvel {

// One row of the message list: a message (an album as its newest member), the sponsored
// message, or the loading row above the oldest message. The flags are what the neighbours
// decide: the day pill, the unread strip, the sender shown at the start of a group.
struct MessageRow {
  enum class Kind : std::uint8_t { Loading, Message, Sponsored };
  // What a tap on a service line does: the answer to a request to allow saving the chat's
  // content (the line then carries "decline" and "accept"), or opening the chat a group was
  // upgraded to or from.
  enum class Tap : std::uint8_t { None, ContentRequest, UpgradedTo, UpgradedFrom };
  // The loading row's id; a sponsored row's id is the negated sponsored message id, so the
  // three kinds never share an id.
  static constexpr std::int64_t kLoadingId = 0;

  std::int64_t id = 0;
  Kind kind = Kind::Message;
  ChatHistory::MessagePtr message;
  // Every member in ascending id order for an album of at least two, else empty.
  std::vector<ChatHistory::MessagePtr> album;
  ChatHistory::SponsoredPtr sponsored;
  bool dayHeader = false;
  bool unreadStrip = false;
  bool showSender = false;
  bool lastInGroup = false;
  bool service = false;
  Tap tap = Tap::None;
  // Selected, or the message a jump went to.
  bool highlighted = false;

  // The message ids the row stands for (an album's members, ascending).
  std::vector<std::int64_t> messageIds() const;
  bool operator==(const MessageRow&) const = default;
};

// The rows of a ChatHistory, oldest at row 0: the loading row while the history has older
// messages, one row per message or album (members of an album run that are not its newest
// message have no row; members split by another message are single rows), and the first
// sponsored message last while the history reaches the newest message.
//
// Follows the history's changes: a page at either end inserts rows there, an edited message
// changes its row (and the neighbours whose pill or grouping it decides), a jump replaces
// every row. A page (with the messages it pushed out at the other end) costs the rows at the
// two ends, not the loaded messages: the rows of its messages and of the old outermost row
// beside them (whose pill, sender and album read the page), the removal of the rows of the
// dropped messages and the row that is outermost at that end now, the loading and sponsored
// rows as the history's ends say; the view gets the inserts and removes at the ends and
// dataChanged for the rows there whose value changed. A live change that only replaces
// messages without touching what grouping reads (day, sender, service line, album) gives their
// rows their new values in place. Every other change, and a page whose rows cannot be told
// apart from the rest (a thread's roots, a pending rebuild, ends that meet, rows that do not
// hold what the page says), takes a rebuild of every row from the history and its diff.
// Whichever way, the rows are then those rowsOf() gives for the history. Owned by the chat
// screen; the history must outlive it. UI thread only.
class ChatMessageModel final : public RowListModel<MessageRow> {
  Q_OBJECT

 public:
  enum Role { MessageRole = Qt::UserRole + 1 };

  ChatMessageModel(ChatHistory& history, Clock& clock, QObject* parent = nullptr);

  ChatHistory& history() const { return history_; }
  // The selection and the jump's highlight the rows show.
  void setMarks(const std::set<MessageId>& selected, std::optional<MessageId> highlight);
  // The row that shows `messageId` (an album member's album row); -1 when none does.
  int rowOfMessage(std::int64_t messageId) const;
  // While the rows follow a page of newer messages (its inserts and removes are signalled).
  bool followingNewerPage() const { return followingNewer_; }

  // The local calendar day of message dates, kept from one rebuild to the next: working a day
  // out takes the time zone's rules, and a rebuild needs every loaded message's.
  class DayCache {
   public:
    static constexpr std::size_t kMaxDates = 8192;
    std::int64_t dayOf(std::int64_t date);

   private:
    std::unordered_map<std::int64_t, std::int64_t> days_;
  };

  // The rows the history gives now, oldest first.
  static std::vector<MessageRow> rowsOf(const ChatHistory& history, const std::set<std::int64_t>& selected = {},
                                        std::optional<std::int64_t> highlight = std::nullopt, DayCache* days = nullptr);

 Q_SIGNALS:
  // After the rows followed a change of the history.
  void followed(const ChatHistory::Change& change);

 protected:
  void rebuild() override;
  QVariant rowData(const MessageRow& row, int role) const override;

 private:
  void follow(const ChatHistory::Change& change);
  // Builds every row anew from the history and applies them.
  void applyAll();
  // Gives the rows of the replaced messages their new values; false (having changed nothing)
  // when one of them would move a pill, a group or an album, which takes applyAll().
  bool replaceInPlace(const std::vector<std::int64_t>& replaced);
  // Follows a page at one end and the messages it pushed out at the other by rewriting only
  // the rows at the ends; false (having changed nothing) when the change is not such a page.
  bool followPage(const ChatHistory::Change& change);
  // The old message rows at one end that a page rewrites (`rows`, counted from that end) and
  // the messages of the list from that end whose rows take their place now (`messages`).
  struct EndRows {
    int rows = 0;
    std::size_t messages = 0;
  };
  // Walks the message rows from one end inwards: they must hold the `dropped` messages (ids
  // from that end inwards), then the messages that stay, which the list now holds past the
  // `added` ones of the page; the walk ends with the first row that holds one of those. Empty
  // when the rows do not hold that, or when it takes more than `limit` rows.
  std::optional<EndRows> endRows(bool oldEnd, std::span<const std::int64_t> dropped, std::size_t added,
                                 int limit) const;
  // The message rows: [first, second) of the rows, between the loading and sponsored rows.
  std::pair<int, int> messageRowSpan() const;

  // What the rows were last built from besides the messages themselves: a change of any of
  // it takes a rebuild.
  struct Built {
    std::size_t messages = 0;
    std::optional<std::int64_t> firstUnread;
    bool hasOlder = false;
    bool hasNewer = false;
    const void* sponsored = nullptr;
    bool operator==(const Built&) const = default;
  };
  Built builtNow() const;

  ChatHistory& history_;
  Subscription subscription_;
  std::set<std::int64_t> selected_;
  std::optional<std::int64_t> highlight_;
  DayCache days_;
  Built built_;
  bool followingNewer_ = false;
};

}  // namespace norvel
