#include "app/features/chat/chat_message_model.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/state/telegram/object_queries.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>

namespace norvel {

namespace {

// Users and chats compared as plain numbers, as grouping does.
std::int64_t senderOf(const td_api::Message& message) { return senderIdOf(message.senderId.get()); }

MessageRow::Tap tapOf(const td_api::Message& message) {
  const td_api::MessageContent* content = message.content.get();
  if (content == nullptr) return MessageRow::Tap::None;
  if (const auto* request = td_api::as<td_api::MessageChatHasProtectedContentDisableRequested>(content)) {
    // Only the side asked can answer, and only until the request expires.
    return request->isExpired || message.isOutgoing ? MessageRow::Tap::None : MessageRow::Tap::ContentRequest;
  }
  if (td_api::is<td_api::MessageChatUpgradeTo>(content)) return MessageRow::Tap::UpgradedTo;
  if (td_api::is<td_api::MessageChatUpgradeFrom>(content)) return MessageRow::Tap::UpgradedFrom;
  return MessageRow::Tap::None;
}

}  // namespace

std::vector<std::int64_t> MessageRow::messageIds() const {
  if (!album.empty()) {
    std::vector<std::int64_t> ids;
    ids.reserve(album.size());
    for (const auto& member : album) ids.push_back(member->id);
    return ids;
  }
  if (message) return {message->id};
  return {};
}

ChatMessageModel::ChatMessageModel(ChatHistory& history, Clock& clock, QObject* parent)
    : RowListModel<MessageRow>(clock, parent), history_(history) {
  subscription_ = history_.addChangeListener(this, [this](const ChatHistory::Change& change) { follow(change); });
  applyAll();
}

void ChatMessageModel::setMarks(const std::set<MessageId>& selected, std::optional<MessageId> highlight) {
  selected_.clear();
  for (const MessageId id : selected) selected_.insert(id.value());
  highlight_ = highlight ? std::optional<std::int64_t>(highlight->value()) : std::nullopt;
  applyAll();
}

std::int64_t ChatMessageModel::DayCache::dayOf(std::int64_t date) {
  if (const auto found = days_.find(date); found != days_.end()) return found->second;
  // Bounded: a screen holds at most a few thousand messages' dates.
  if (days_.size() >= kMaxDates) days_.clear();
  const std::int64_t day = QDateTime::fromSecsSinceEpoch(date).date().toJulianDay();
  days_.emplace(date, day);
  return day;
}

namespace {

// Whether messages[i] is an older member of an album run, which has no row of its own.
bool continuesAlbum(const std::vector<ChatHistory::MessagePtr>& messages, std::size_t i) {
  return i > 0 && messages[i]->mediaAlbumId != 0 && messages[i - 1]->mediaAlbumId == messages[i]->mediaAlbumId;
}

MessageRow loadingRow() {
  MessageRow loading;
  loading.id = MessageRow::kLoadingId;
  loading.kind = MessageRow::Kind::Loading;
  return loading;
}

// The sponsored row the history shows now, if any.
std::optional<MessageRow> sponsoredRow(const ChatHistory& history) {
  if (history.hasNewer() || history.sponsoredMessages().empty()) return std::nullopt;
  const ChatHistory::SponsoredPtr& sponsored = history.sponsoredMessages().front();
  MessageRow row;
  row.id = -sponsored->messageId;
  row.kind = MessageRow::Kind::Sponsored;
  row.sponsored = sponsored;
  return row;
}

// Appends, newest first, the rows of the history's messages (newest first) that start at
// [from, to): `from` starts a row. The neighbours outside that stretch still decide the flags.
void appendMessageRows(const ChatHistory& history, std::size_t from, std::size_t to,
                       const std::set<std::int64_t>& selected, std::optional<std::int64_t> highlight,
                       ChatMessageModel::DayCache& days, std::vector<MessageRow>& rows) {
  const std::vector<ChatHistory::MessagePtr>& messages = history.messages();
  const std::optional<std::int64_t>& firstUnread = history.firstUnreadId();
  const std::size_t n = messages.size();
  to = std::min(to, n);
  if (from >= to) return;
  // What grouping compares, worked out once per message of [low, high): the stretch, the
  // newer neighbour of its first row and the album run that crosses its end, with the older
  // neighbour of that run.
  const std::size_t low = from > 0 ? from - 1 : 0;
  std::size_t high = to;
  while (high < n && continuesAlbum(messages, high)) ++high;
  high = std::min(n, high + 1);
  std::vector<std::int64_t> day(high - low);
  std::vector<std::int64_t> sender(high - low);
  std::vector<char> service(high - low);
  for (std::size_t i = low; i < high; ++i) {
    day[i - low] = days.dayOf(messages[i]->date);
    sender[i - low] = senderOf(*messages[i]);
    service[i - low] = isServiceMessage(*messages[i]) ? 1 : 0;
  }
  auto dayAt = [&](std::size_t i) { return day[i - low]; };
  // Whether message `b` (a neighbour of `a`) continues the sender group of `a`.
  auto continues = [&](std::size_t a, std::optional<std::size_t> b) {
    return b && dayAt(*b) == dayAt(a) && sender[*b - low] == sender[a - low] && service[*b - low] == 0 &&
           service[a - low] == 0;
  };
  for (std::size_t i = from; i < to; ++i) {
    // An album shows at its newest member's place.
    if (continuesAlbum(messages, i)) continue;
    const ChatHistory::MessagePtr& m = messages[i];
    std::size_t last = i;
    while (last + 1 < n && continuesAlbum(messages, last + 1)) ++last;
    MessageRow row;
    row.id = m->id;
    row.message = m;
    if (last > i) {
      row.album.reserve(last - i + 1);
      for (std::size_t k = last + 1; k-- > i;) row.album.push_back(messages[k]);
    }
    const std::optional<std::size_t> older = last + 1 < n ? std::optional<std::size_t>(last + 1) : std::nullopt;
    const std::optional<std::size_t> newer = i > 0 ? std::optional<std::size_t>(i - 1) : std::nullopt;
    row.service = service[i - low] != 0;
    if (row.service) row.tap = tapOf(*m);
    row.dayHeader = !older || dayAt(*older) != dayAt(i);
    // The album's oldest member is where the group starts.
    row.showSender = row.dayHeader || !continues(last, older);
    row.lastInGroup = !continues(i, newer);
    for (std::size_t k = i; k <= last; ++k) {
      const std::int64_t id = messages[k]->id;
      row.unreadStrip = row.unreadStrip || (firstUnread && id == *firstUnread);
      row.highlighted = row.highlighted || selected.contains(id) || (highlight && id == *highlight);
    }
    rows.push_back(std::move(row));
    i = last;
  }
}

}  // namespace

std::vector<MessageRow> ChatMessageModel::rowsOf(const ChatHistory& history, const std::set<std::int64_t>& selected,
                                                 std::optional<std::int64_t> highlight, DayCache* cache) {
  DayCache local;
  DayCache& days = cache != nullptr ? *cache : local;
  std::vector<MessageRow> rows;
  rows.reserve(history.messages().size() + 2);
  // Built newest first, then turned around.
  if (std::optional<MessageRow> sponsored = sponsoredRow(history)) rows.push_back(std::move(*sponsored));
  appendMessageRows(history, 0, history.messages().size(), selected, highlight, days, rows);
  if (history.hasOlder()) rows.push_back(loadingRow());
  std::reverse(rows.begin(), rows.end());
  return rows;
}

int ChatMessageModel::rowOfMessage(std::int64_t messageId) const {
  const int direct = rowOf(messageId);
  if (direct >= 0 && rowAt(direct).kind == MessageRow::Kind::Message) return direct;
  const int at = history_.indexOf(messageId);
  if (at < 0) return -1;
  const std::int64_t albumId = history_.messages()[static_cast<std::size_t>(at)]->mediaAlbumId;
  if (albumId == 0) return -1;
  // Newer members up to the album's newest, whose row shows it.
  for (int k = at; k-- > 0;) {
    const auto& m = history_.messages()[static_cast<std::size_t>(k)];
    if (m->mediaAlbumId != albumId) return rowOf(history_.messages()[static_cast<std::size_t>(k + 1)]->id);
  }
  return rowOf(history_.messages().front()->id);
}

void ChatMessageModel::rebuild() { applyAll(); }

ChatMessageModel::Built ChatMessageModel::builtNow() const {
  const auto& sponsored = history_.sponsoredMessages();
  return Built{.messages = history_.messages().size(),
               .firstUnread = history_.firstUnreadId(),
               .hasOlder = history_.hasOlder(),
               .hasNewer = history_.hasNewer(),
               .sponsored = sponsored.empty() ? nullptr : sponsored.front().get()};
}

void ChatMessageModel::applyAll() {
  apply(rowsOf(history_, selected_, highlight_, &days_));
  built_ = builtNow();
}

bool ChatMessageModel::replaceInPlace(const std::vector<std::int64_t>& replaced) {
  if (rebuildPending() || builtNow() != built_) return false;
  std::vector<MessageRow> next;
  next.reserve(replaced.size());
  for (const std::int64_t id : replaced) {
    const int at = history_.indexOf(id);
    if (at < 0) return false;
    const ChatHistory::MessagePtr& message = history_.messages()[static_cast<std::size_t>(at)];
    const int r = rowOfMessage(id);
    if (r < 0) return false;
    // A row already taken up carries the earlier replacements of this change.
    auto same = std::find_if(next.begin(), next.end(), [&](const MessageRow& row) { return row.id == rowAt(r).id; });
    MessageRow& row = same != next.end() ? *same : next.emplace_back(rowAt(r));
    ChatHistory::MessagePtr old;
    if (row.message && row.message->id == id) {
      old = row.message;
      row.message = message;
    }
    for (ChatHistory::MessagePtr& member : row.album) {
      if (member && member->id == id) {
        old = member;
        member = message;
      }
    }
    if (!old) return false;
    // What the row's flags and its neighbours' were worked out from.
    const bool sameGrouping =
        days_.dayOf(old->date) == days_.dayOf(message->date) && senderOf(*old) == senderOf(*message) &&
        isServiceMessage(*old) == isServiceMessage(*message) && old->mediaAlbumId == message->mediaAlbumId;
    if (!sameGrouping) return false;
    row.tap = row.service ? tapOf(*row.message) : MessageRow::Tap::None;
  }
  for (MessageRow& row : next) replace(std::move(row));
  return true;
}

namespace {

// A row's messages from one end of the list inwards: oldest first from the old end, newest
// first from the new end.
template <typename Visit>
bool eachMember(const MessageRow& row, bool fromOldEnd, Visit&& visit) {
  if (row.album.empty()) return !row.message || visit(row.message);
  if (fromOldEnd) return std::all_of(row.album.begin(), row.album.end(), visit);
  return std::all_of(row.album.rbegin(), row.album.rend(), visit);
}

}  // namespace

std::pair<int, int> ChatMessageModel::messageRowSpan() const {
  const int count = rowCount();
  const int top = count > 0 && rowAt(0).kind == MessageRow::Kind::Loading ? 1 : 0;
  const int bottom = count > top && rowAt(count - 1).kind == MessageRow::Kind::Sponsored ? count - 1 : count;
  return {top, bottom};
}

std::optional<ChatMessageModel::EndRows> ChatMessageModel::endRows(bool oldEnd, std::span<const std::int64_t> dropped,
                                                                   std::size_t added, int limit) const {
  const std::vector<ChatHistory::MessagePtr>& messages = history_.messages();
  const std::size_t n = messages.size();
  const auto [top, bottom] = messageRowSpan();
  // The i-th message of the list from this end inwards.
  auto messageAt = [&](std::size_t i) -> const ChatHistory::MessagePtr& { return messages[oldEnd ? n - 1 - i : i]; };
  // The old rows from this end inwards hold the dropped messages, then the ones that stay past
  // the added ones: up to the end of the row that holds the first of those.
  EndRows end;
  std::size_t seen = 0;
  while (seen <= dropped.size()) {
    if (end.rows >= limit || end.rows >= bottom - top) return std::nullopt;
    const MessageRow& row = rowAt(oldEnd ? top + end.rows : bottom - 1 - end.rows);
    if (row.kind != MessageRow::Kind::Message) return std::nullopt;
    const bool matches = eachMember(row, oldEnd, [&](const ChatHistory::MessagePtr& member) {
      const std::size_t at = seen++;
      if (at < dropped.size()) return member->id == dropped[at];
      const std::size_t stays = added + at - dropped.size();
      return stays < n && member == messageAt(stays);
    });
    if (!matches) return std::nullopt;
    ++end.rows;
  }
  end.messages = added + seen - dropped.size();
  // The stretch of the list those rows' places take now must end where a row ends.
  const std::size_t inner = oldEnd ? n - end.messages : end.messages;
  if (inner > 0 && inner < n && continuesAlbum(messages, inner)) return std::nullopt;
  return end;
}

bool ChatMessageModel::followPage(const ChatHistory::Change& change) {
  using Source = ChatHistory::Change::Source;
  const bool olderPage = change.source == Source::OlderPage;
  if (!olderPage && change.source != Source::NewerPage) return false;
  if (rebuildPending() || !change.replaced.empty()) return false;
  const Built now = builtNow();
  if (now.firstUnread != built_.firstUnread || now.sponsored != built_.sponsored) return false;
  // A thread's roots come with its last page at the old end, whatever their ids.
  if (olderPage && history_.threadId() && !history_.hasOlder()) return false;
  const std::vector<ChatHistory::MessagePtr>& messages = history_.messages();
  const std::size_t n = messages.size();
  const std::size_t added = change.inserted.size();
  const std::size_t dropped = change.removed.size();
  if (added >= n || built_.messages + added != n + dropped) return false;
  // The page is the outermost messages at its end, in the list's order.
  for (std::size_t j = 0; j < added; ++j) {
    if (messages[olderPage ? n - added + j : j]->id != change.inserted[j]) return false;
  }
  // The ids the page pushed out at the other end, from that end inwards.
  std::vector<std::int64_t> gone(change.removed.begin(), change.removed.end());
  if (!olderPage) std::reverse(gone.begin(), gone.end());

  // The rows at each end that the change rewrites: the outermost old row where the page comes
  // (its flags and album read the page), the rows of the dropped messages and the row of the
  // new outermost message where messages left. Nothing else changes.
  const int count = rowCount();
  const auto [top, bottom] = messageRowSpan();
  const std::span<const std::int64_t> none;
  const bool oldEndMoves = olderPage ? added > 0 : dropped > 0;
  const bool newEndMoves = olderPage ? dropped > 0 : added > 0;
  EndRows oldEnd;
  EndRows newEnd;
  if (oldEndMoves) {
    const auto rows = olderPage ? endRows(true, none, added, bottom - top) : endRows(true, gone, 0, bottom - top);
    if (!rows) return false;
    oldEnd = *rows;
  }
  if (newEndMoves) {
    const auto rows = olderPage ? endRows(false, gone, 0, bottom - top - oldEnd.rows)
                                : endRows(false, none, added, bottom - top - oldEnd.rows);
    if (!rows) return false;
    newEnd = *rows;
  }
  // The two ends must not meet: the rows between them stay as they are.
  if (oldEnd.messages + newEnd.messages > n || top + oldEnd.rows > bottom - newEnd.rows) return false;

  std::vector<MessageRow> oldRows;
  appendMessageRows(history_, n - oldEnd.messages, n, selected_, highlight_, days_, oldRows);
  if (history_.hasOlder()) oldRows.push_back(loadingRow());
  std::reverse(oldRows.begin(), oldRows.end());
  std::vector<MessageRow> newRows;
  if (std::optional<MessageRow> sponsored = sponsoredRow(history_)) newRows.push_back(std::move(*sponsored));
  appendMessageRows(history_, 0, newEnd.messages, selected_, highlight_, days_, newRows);
  std::reverse(newRows.begin(), newRows.end());

  // The end that lost messages first, as a full diff would remove before it inserts.
  const int newEndFrom = bottom - newEnd.rows;
  const int newEndCount = count - newEndFrom;
  auto spliceOldEnd = [&] { splice(0, top + oldEnd.rows, std::move(oldRows)); };
  auto spliceNewEnd = [&] { splice(rowCount() - newEndCount, newEndCount, std::move(newRows)); };
  if (olderPage) {
    spliceNewEnd();
    spliceOldEnd();
  } else {
    spliceOldEnd();
    spliceNewEnd();
  }
  built_ = builtNow();
  return true;
}

void ChatMessageModel::follow(const ChatHistory::Change& change) {
  using Source = ChatHistory::Change::Source;
  if (change.source == Source::NewList) {
    // A jump shows another stretch of the chat: nothing of the old rows stays, not even a
    // message both stretches hold (its neighbours and the scroll position are new).
    apply({});
  }
  const bool inPlace = change.source == Source::Live && change.inserted.empty() && change.removed.empty() &&
                       !change.replaced.empty() && replaceInPlace(change.replaced);
  if (!inPlace) {
    followingNewer_ = change.source == Source::NewerPage;
    const auto done = qScopeGuard([this] { followingNewer_ = false; });
    if (!followPage(change)) applyAll();
  }
  Q_EMIT followed(change);
}

QVariant ChatMessageModel::rowData(const MessageRow& row, int role) const {
  if (role == MessageRole && row.message) return QVariant::fromValue<qint64>(row.message->id);
  return {};
}

}  // namespace norvel

#include "moc_chat_message_model.cpp"
