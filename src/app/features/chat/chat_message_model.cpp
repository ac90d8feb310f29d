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

std::vector<MessageRow> ChatMessageModel::rowsOf(const ChatHistory& history, const std::set<std::int64_t>& selected,
                                                 std::optional<std::int64_t> highlight, DayCache* cache) {
  const std::vector<ChatHistory::MessagePtr>& messages = history.messages();  // newest first
  const std::optional<std::int64_t>& firstUnread = history.firstUnreadId();
  const std::size_t n = messages.size();
  // What grouping compares, worked out once per message: its local day, its sender, whether
  // it is a service line.
  DayCache local;
  DayCache& days = cache != nullptr ? *cache : local;
  std::vector<std::int64_t> day(n);
  std::vector<std::int64_t> sender(n);
  std::vector<char> service(n);
  for (std::size_t i = 0; i < n; ++i) {
    day[i] = days.dayOf(messages[i]->date);
    sender[i] = senderOf(*messages[i]);
    service[i] = isServiceMessage(*messages[i]) ? 1 : 0;
  }
  // Whether message `b` (a neighbour of `a`) continues the sender group of `a`.
  auto continues = [&](std::size_t a, std::optional<std::size_t> b) {
    return b && day[*b] == day[a] && sender[*b] == sender[a] && service[*b] == 0 && service[a] == 0;
  };
  std::vector<MessageRow> rows;
  rows.reserve(n + 2);
  // Built newest first, then turned around.
  if (!history.hasNewer() && !history.sponsoredMessages().empty()) {
    const ChatHistory::SponsoredPtr& sponsored = history.sponsoredMessages().front();
    MessageRow row;
    row.id = -sponsored->messageId;
    row.kind = MessageRow::Kind::Sponsored;
    row.sponsored = sponsored;
    rows.push_back(std::move(row));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const ChatHistory::MessagePtr& m = messages[i];
    const std::int64_t albumId = m->mediaAlbumId;
    // An album shows at its newest member's place.
    if (albumId != 0 && i > 0 && messages[i - 1]->mediaAlbumId == albumId) continue;
    std::size_t last = i;
    if (albumId != 0) {
      while (last + 1 < n && messages[last + 1]->mediaAlbumId == albumId) ++last;
    }
    MessageRow row;
    row.id = m->id;
    row.message = m;
    if (last > i) {
      for (std::size_t k = last + 1; k-- > i;) row.album.push_back(messages[k]);
    }
    const std::optional<std::size_t> older = last + 1 < n ? std::optional<std::size_t>(last + 1) : std::nullopt;
    const std::optional<std::size_t> newer = i > 0 ? std::optional<std::size_t>(i - 1) : std::nullopt;
    row.service = service[i] != 0;
    if (row.service) row.tap = tapOf(*m);
    row.dayHeader = !older || day[*older] != day[i];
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
  if (history.hasOlder()) {
    MessageRow loading;
    loading.id = MessageRow::kLoadingId;
    loading.kind = MessageRow::Kind::Loading;
    rows.push_back(std::move(loading));
  }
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
    applyAll();
  }
  Q_EMIT followed(change);
}

QVariant ChatMessageModel::rowData(const MessageRow& row, int role) const {
  if (role == MessageRole && row.message) return QVariant::fromValue<qint64>(row.message->id);
  return {};
}

}  // namespace norvel

#include "moc_chat_message_model.cpp"
