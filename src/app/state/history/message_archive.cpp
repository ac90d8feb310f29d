/*
 * Keeps the old contents of messages that are later edited or deleted, and stores them as one JSON
 * file. Messages enter a bounded table of recently seen ones, and an edit or a deletion takes the
 * old content from there, so a message that was not seen leaves nothing to keep. Marks set
 * beforehand tell own deletions and clears from those of others; these, like timers, drop what was
 * kept instead. A change to the kept tables sets a save timer. Saving takes a snapshot on the
 * calling thread and encodes it on the writer's, while loading decodes on a worker thread.
 */
#include "app/state/history/message_archive.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
#include "app/state/history/file_saver.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <simdjson.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace norvel {

namespace {

using td_api::Json;

// Counts every element that did not decode but keeps only the first reason, so that a badly broken
// file gives one debug line in load() rather than thousands.
void noteSkipped(MessageArchive::Tables& tables, std::string problem) {
  if (tables.skipped++ == 0) tables.firstProblem = std::move(problem);
}

// The colon belongs to the prefix: with it, chat 12 matches "12:7" but not "123:7". The clears
// rely on this when they pick a chat's keys out of the tables.
std::string chatPrefix(ChatId chatId) { return std::to_string(chatId.value()) + ":"; }

MessageArchive::Text sharedText(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// The version object of the file for a content and its date.
MessageArchive::Text versionText(const td_api::MessageContent& content, std::int64_t date) {
  // decodeArchive reads the same two fields back, "c" for the content and "d" for the date, so
  // both places have to change together.
  return sharedText(R"({"c":)" + content.toJson().dump() + R"(,"d":)" + std::to_string(date) + "}");
}

bool hasExpired(const td_api::MessageContent* content) {
  // A dynamic_cast of a null pointer gives null, so missing content counts as not expired.
  return dynamic_cast<const td_api::MessageExpiredPhoto*>(content) ||
         dynamic_cast<const td_api::MessageExpiredVideo*>(content) ||
         dynamic_cast<const td_api::MessageExpiredVideoNote*>(content) ||
         dynamic_cast<const td_api::MessageExpiredVoiceNote*>(content);
}

// The chat id of a message key ("-12:345" gives -12).
std::optional<std::int64_t> chatOfKey(const std::string& key) {
  const auto colon = key.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  // stoll throws when there are no digits or the number does not fit 64 bits. Either way the key
  // belongs to no known chat, and trim() then leaves its entry alone.
  try {
    return std::stoll(key.substr(0, colon));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// What a save writes, taken on the UI thread: the texts are shared, not copied.
struct Snapshot {
  // The unreadable elements first, then the decoded messages, each as finished JSON text.
  std::vector<MessageArchive::Text> deleted;
  struct Chain {
    std::string key;
    std::vector<MessageArchive::Text> versions;
    // How many older versions the chain lost to the version limit. Zero is not written to the
    // file.
    std::int64_t dropped = 0;
  };
  std::vector<Chain> edits;
  // Top-level keys of the file other than the three sections, with their values as they were read,
  // so that a save does not lose them.
  std::vector<std::pair<std::string, MessageArchive::Text>> extra;
};

// The file's text: "deleted", "edits", then "dropped" when a chain lost versions, then the keys
// the program does not know, as they were read.
QByteArray encodeSnapshot(const Snapshot& snapshot) {
  // An estimate that spares the string repeated growth; a wrong one costs time, not correctness,
  // since appending still grows it. A chain's key is counted twice because it may appear under
  // both "edits" and "dropped".
  std::size_t size = 48;
  for (const auto& text : snapshot.deleted) size += text->size() + 1;
  for (const auto& chain : snapshot.edits) {
    size += chain.key.size() * 2 + 32;
    for (const auto& v : chain.versions) size += v->size() + 1;
  }
  for (const auto& [key, value] : snapshot.extra) size += key.size() + value->size() + 8;
  std::string text;
  text.reserve(size);
  text += R"({"deleted":[)";
  bool first = true;
  for (const auto& kept : snapshot.deleted) {
    if (!first) text += ',';
    first = false;
    text += *kept;
  }
  text += R"(],"edits":{)";
  first = true;
  bool anyDropped = false;
  for (const auto& chain : snapshot.edits) {
    anyDropped = anyDropped || chain.dropped > 0;
    if (!first) text += ',';
    first = false;
    // The Json value adds the quotes and escapes the key, which matters because keys read from a
    // file are taken over unchecked.
    text += Json(chain.key).dump();
    text += ":[";
    for (std::size_t i = 0; i < chain.versions.size(); ++i) {
      if (i > 0) text += ',';
      text += *chain.versions[i];
    }
    text += ']';
  }
  text += '}';
  // The section is left out when no chain lost a version, and decodeArchive takes a missing
  // section as no losses.
  if (anyDropped) {
    text += R"(,"dropped":{)";
    first = true;
    for (const auto& chain : snapshot.edits) {
      if (chain.dropped <= 0) continue;
      if (!first) text += ',';
      first = false;
      text += Json(chain.key).dump();
      text += ':';
      text += std::to_string(chain.dropped);
    }
    text += '}';
  }
  for (const auto& [key, value] : snapshot.extra) {
    text += ',';
    text += Json(key).dump();
    text += ':';
    text += *value;
  }
  text += '}';
  return QByteArray::fromStdString(text);
}

// The outcome of the worker's read: the tables, or why the file could not be read at all.
struct ReadOutcome {
  // Filled on the worker thread and read by load() after the thread has finished, so it needs no
  // lock.
  MessageArchive::Tables tables;
  std::string failure;
  bool failed = false;
};

}  // namespace

MessageArchive::MessageArchive(QString path, Clock& clock)
    : path_(std::move(path)), clock_(clock), saver_(std::make_unique<FileSaver>(path_)) {}

// Destroying the saver waits for the writes already handed to it. A change still waiting for the
// save timer is not among them, so an owner who wants it on disk calls save() first.
MessageArchive::~MessageArchive() = default;

// The key of all the tables and of the file's "edits" section: message 345 of chat -12 is
// "-12:345". chatPrefix and chatOfKey depend on this form, as do files already written.
std::string MessageArchive::_key(ChatId chatId, MessageId messageId) {
  return std::to_string(chatId.value()) + ":" + std::to_string(messageId.value());
}

// Tells two cases apart: no value for missing content or a kind without text, and an empty string
// for a kind that can carry text but has none. onContentChanged needs this, so that a caption
// added to a bare photo counts as an edit while a change of a kind without text does not.
std::optional<std::string> MessageArchive::textOf(const td_api::MessageContent* content) {
  if (!content) return std::nullopt;
  const td_api::FormattedText* text = nullptr;
  if (auto* c = dynamic_cast<const td_api::MessageText*>(content)) {
    text = c->text.get();
  } else if (auto* c = dynamic_cast<const td_api::MessagePhoto*>(content)) {
    text = c->caption.get();
  } else if (auto* c = dynamic_cast<const td_api::MessageVideo*>(content)) {
    text = c->caption.get();
  } else if (auto* c = dynamic_cast<const td_api::MessageDocument*>(content)) {
    text = c->caption.get();
  } else if (auto* c = dynamic_cast<const td_api::MessageAudio*>(content)) {
    text = c->caption.get();
  } else if (auto* c = dynamic_cast<const td_api::MessageAnimation*>(content)) {
    text = c->caption.get();
  } else if (auto* c = dynamic_cast<const td_api::MessageVoiceNote*>(content)) {
    text = c->caption.get();
  } else {
    return std::nullopt;
  }
  return text ? text->text : std::string();
}

// ---- Feeding ----

void MessageArchive::remember(const MessagePtr& message) {
  // Edits and deletions are kept only from the copies made here, so turning secret chats away at
  // this point keeps their messages out of the other tables as well.
  if (!message || isSecret(ChatId(message->chatId))) return;
  // A message seen again moves to the end with a fresh time, so popFront drops the one that has
  // gone longest without being seen. The time matters too: deletedByTimer counts the message's
  // remaining seconds from it.
  recent_.putLast(_key(ChatId(message->chatId), MessageId(message->id)), Seen{message, clock_.now()});
  if (recent_.size() > kRecentLimit) recent_.popFront();
}

void MessageArchive::onSendSucceeded(const MessagePtr& message, MessageId oldMessageId) {
  if (!message) return;
  // The message was known under a temporary id until now; the copy under that id goes, and the
  // message is remembered again under its final one.
  recent_.erase(_key(ChatId(message->chatId), oldMessageId));
  remember(message);
}

// Updates the date on the remembered copy without keeping a version. The next onContentChanged
// uses this date as that of the content it replaces. The time the copy was seen stays as it was.
void MessageArchive::onEdited(ChatId chatId, MessageId messageId, std::int64_t editDate) {
  Seen* copy = recent_.find(_key(chatId, messageId));
  if (!copy || !copy->message) return;
  copy->message = td_api::MessageExtensions::copyWith(*copy->message, {.editDate = editDate});
}

void MessageArchive::onContentChanged(ChatId chatId, MessageId messageId, const ContentPtr& content) {
  const std::string key = _key(chatId, messageId);
  if (content && hasExpired(content.get())) {
    // Timed or view-once media ran out: no edit, and nothing of the original may stay.
    if (Seen* copy = recent_.find(key); copy && copy->message) {
      // The expired content replaces the original in the recent copy too; otherwise a later
      // deletion would store the original from there.
      copy->message = td_api::MessageExtensions::copyWith(*copy->message, {.content = content});
    }
    if (dropKept(key)) _changed();
    return;
  }
  Seen* copy = recent_.find(key);
  // Without a remembered copy the old content is unknown, so there is no version to keep.
  if (!copy || !copy->message || !content) return;
  const MessagePtr old = copy->message;
  // The copy follows the new content even when the edit history is off, so that a later deletion
  // keeps the message as it last stood.
  copy->message = td_api::MessageExtensions::copyWith(*old, {.content = content});
  if (!keepEditHistory) return;
  const std::optional<std::string> oldText = textOf(old->content.get());
  if (!oldText) return;
  // A change that leaves the text alone, such as new media under the same caption, adds no
  // version. If the new content is of a kind without text, the two differ and the old one is kept.
  if (textOf(content.get()) == oldText) return;
  // The version carries the date its content came into being: that of the last edit, or of sending
  // when the message had not been edited. A message sent at 100 and edited at 150 and 200 gives
  // versions dated 100 and 150.
  const std::int64_t date = old->editDate > 0 ? old->editDate : old->date;
  // A new chain goes to the end of the table and an existing one keeps its place, so trim() drops
  // the message whose history began first, not the one edited least recently.
  EditChain& chain = edits_.at(key);
  if (chain.versions.size() >= kVersionLimit) {
    // The extra one makes room for the version added below. With a limit of 20 and 20 versions
    // held, one goes, and the chain is back at 20 after the push.
    const auto excess = static_cast<std::ptrdiff_t>(chain.versions.size() - kVersionLimit + 1);
    chain.versions.erase(chain.versions.begin(), chain.versions.begin() + excess);
    chain.dropped += excess;
  }
  // The JSON text is built once here and shared by every later save, so saving does not encode the
  // whole history again.
  chain.versions.push_back(KeptVersion{EditVersion{old->content, date}, versionText(*old->content, date)});
  _changed();
}

bool MessageArchive::deletedByTimer(const Seen& seen) const {
  const td_api::Message& message = *seen.message;
  // A view-once or timed message goes when it has been seen, a moment nobody reports: its
  // deletion is taken for the timer's, as it would have been soon in any case.
  if (message.selfDestructType) return true;
  // The seconds left were counted when the message was seen, so the due time is that moment plus
  // them. With 60 seconds left at 12:00:00 the timer accounts for a deletion from 12:01:00 on, or
  // earlier by the slack. Written as a negated comparison, the test also turns away NaN, besides
  // zero and negative values, which mean no timer.
  const auto dueBy = [&](double secondsLeft) {
    if (!(secondsLeft > 0)) return false;
    const auto left = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(secondsLeft));
    return clock_.now() + kTimerSlack >= seen.at + left;
  };
  return dueBy(message.selfDestructIn) || dueBy(message.autoDeleteIn);
}

bool MessageArchive::dropKept(const std::string& key) {
  // Both tables are cleared before the results are joined; erasing inside the || expression would
  // skip the edits whenever a deleted copy was found.
  const bool fromDeleted = deleted_.erase(key);
  const bool fromEdits = edits_.erase(key);
  return fromDeleted || fromEdits;
}

// Tells whether a deletion falls under a recent clear of the chat: a finished one of the whole
// chat, a finished one of a date range, or one still waiting for its answer. A range covers a
// message only when its date is known and lies inside; a clear without a range covers them all.
bool MessageArchive::justCleared(ChatId chatId, std::optional<std::int64_t> messageDate) const {
  const auto within = [this](Clock::TimePoint since) { return clock_.now() - since < kClearWindow; };
  const auto covers = [&messageDate](const std::optional<DateRange>& range) {
    return !range || (messageDate && range->contains(*messageDate));
  };
  if (auto it = clearedChats_.find(chatId); it != clearedChats_.end() && within(it->second)) return true;
  for (const ClearedRange& cleared : clearedRanges_) {
    if (cleared.chatId == chatId && within(cleared.since) && covers(cleared.range)) return true;
  }
  for (const auto& [mark, pending] : pendingClears_) {
    if (pending.chatId == chatId && within(pending.since) && covers(pending.range)) return true;
  }
  return false;
}

std::optional<std::int64_t> MessageArchive::messageDate(const std::string& key) const {
  // Tries the recent copy first, then the deleted one, then the first version that could be
  // decoded. Callers have to ask before they erase the key from these tables, since the date goes
  // with the entry.
  if (const Seen* copy = recent_.find(key); copy && copy->message) return copy->message->date;
  if (const KeptMessage* kept = deleted_.find(key); kept && kept->message) return kept->message->date;
  if (const EditChain* chain = edits_.find(key)) {
    for (const KeptVersion& version : chain->versions) {
      if (version.version.content) return version.version.date;
    }
  }
  return std::nullopt;
}

namespace {

// The letters keep the kinds of group apart, since users, chats and topics share one field in
// SenderDelete: user 5 is "u5", chat 5 is "c5" and topic 5 is "t5". An empty result means no group
// and matches nothing.
std::string senderKey(const td_api::MessageSender* sender) {
  if (const auto* user = dynamic_cast<const td_api::MessageSenderUser*>(sender)) {
    return "u" + std::to_string(user->userId);
  }
  if (const auto* chat = dynamic_cast<const td_api::MessageSenderChat*>(sender)) {
    return "c" + std::to_string(chat->chatId);
  }
  return {};
}

// The direct-messages topic of a message as "t<topic id>"; empty for any other message.
std::string directTopicKey(const td_api::MessageTopic* topic) {
  if (const auto* direct = dynamic_cast<const td_api::MessageTopicDirectMessages*>(topic)) {
    return "t" + std::to_string(direct->directMessagesChatTopicId);
  }
  return {};
}

}  // namespace

bool MessageArchive::justDeletedBySender(ChatId chatId, const MessagePtr& copy) const {
  if (!copy || senderDeletes_.empty()) return false;
  const std::string sender = senderKey(copy->senderId.get());
  const std::string topic = directTopicKey(copy->topicId.get());
  if (sender.empty() && topic.empty()) return false;
  for (const auto& [mark, entry] : senderDeletes_) {
    // One entry stands for either a sender or a topic, so the message is compared as both. The
    // checks for empty keys stop a message without a topic from matching an entry without a group.
    const bool group = (!sender.empty() && entry.sender == sender) || (!topic.empty() && entry.sender == topic);
    if (entry.chatId == chatId && group && clock_.now() - entry.since < kClearWindow) return true;
  }
  return false;
}

// Marks the group's recent messages as own deletions and records the group itself for a time
// window, which covers messages that get remembered only after this call. The function pointer
// tells which group a message belongs to. The returned mark is handed to senderDeleteFinished.
std::uint64_t MessageArchive::markGroupDeleted(ChatId chatId, std::string group,
                                               std::string (*groupOf)(const td_api::Message&)) {
  const std::uint64_t mark = nextClearMark_++;
  // Entries whose window has passed say nothing any more.
  std::erase_if(senderDeletes_,
                [this](const auto& entry) { return clock_.now() - entry.second.since >= kClearWindow; });
  SenderDelete entry{chatId, std::move(group), clock_.now(), {}};
  if (!entry.sender.empty()) {
    const std::string prefix = chatPrefix(chatId);
    for (const auto& [key, seen] : recent_) {
      // The insertion comes last, so it happens only for a message of this group. A key that was
      // marked already is not recorded as this call's, and a failed request therefore leaves the
      // marks of others in place.
      if (seen.message && key.starts_with(prefix) && groupOf(*seen.message) == entry.sender &&
          ownDeletes_.insert(key).second) {
        entry.marked.push_back(key);
      }
    }
  }
  senderDeletes_[mark] = std::move(entry);
  return mark;
}

std::uint64_t MessageArchive::markSenderDeleted(ChatId chatId, const td_api::MessageSender& sender) {
  return markGroupDeleted(chatId, senderKey(&sender),
                          [](const td_api::Message& message) { return senderKey(message.senderId.get()); });
}

std::uint64_t MessageArchive::markDirectTopicCleared(ChatId chatId, std::int64_t topicId) {
  return markGroupDeleted(chatId, "t" + std::to_string(topicId),
                          [](const td_api::Message& message) { return directTopicKey(message.topicId.get()); });
}

void MessageArchive::senderDeleteFinished(std::uint64_t mark, bool succeeded) {
  const auto it = senderDeletes_.find(mark);
  if (it == senderDeletes_.end()) return;
  if (succeeded) {
    // The window starts again at the answer, because the deletions may arrive only after it. The
    // entry itself stays until a later mark clears out the expired ones.
    it->second.since = clock_.now();
    return;
  }
  // Nothing was deleted, so the marks this request set are taken back; otherwise a later deletion
  // by someone else would pass for an own one.
  for (const std::string& key : it->second.marked) ownDeletes_.erase(key);
  senderDeletes_.erase(it);
}

void MessageArchive::onDeleted(ChatId chatId, const std::vector<MessageId>& messageIds) {
  bool changed = false;
  for (const MessageId id : messageIds) {
    const std::string key = _key(chatId, id);
    // The date has to be read before the next lines take the message out of the recent table,
    // which may be the only place that knows it.
    bool cleared = justCleared(chatId, messageDate(key));
    Seen seen;
    recent_.erase(key, &seen);
    const MessagePtr& copy = seen.message;
    cleared = cleared || justDeletedBySender(chatId, copy);
    // The mark is used up here whatever the other tests say, so it cannot outlive the deletion it
    // was set for.
    const bool own = ownDeletes_.erase(key) != 0;
    // A timer's deletion is TDLib's own: the message goes with everything kept of it.
    const bool timed = copy && deletedByTimer(seen);
    // An own, cleared or timed deletion also removes the edit history. Otherwise only an incoming
    // message with a remembered copy is kept, and its edit versions stay beside it.
    if (own || cleared || timed) {
      changed = dropKept(key) || changed;
    } else if (copy && !copy->isOutgoing && keepDeleted) {
      deleted_.put(key, KeptMessage{copy, sharedText(copy->toJson().dump())});
      changed = true;
    }
  }
  if (changed) _changed();
}

void MessageArchive::markOwnDelete(ChatId chatId, const std::vector<MessageId>& messageIds) {
  for (const MessageId id : messageIds) ownDeletes_.insert(_key(chatId, id));
}

std::uint64_t MessageArchive::markChatCleared(ChatId chatId) {
  const std::uint64_t mark = nextClearMark_++;
  // The clear counts from now on, before the server has answered, since the deletions may come
  // first. No range means the whole chat. The mark tells apart several clears of one chat that are
  // under way together.
  pendingClears_[mark] = PendingClear{chatId, clock_.now(), std::nullopt};
  return mark;
}

std::uint64_t MessageArchive::markRangeCleared(ChatId chatId, std::int64_t minDate, std::int64_t maxDate) {
  const std::uint64_t mark = nextClearMark_++;
  pendingClears_[mark] = PendingClear{chatId, clock_.now(), DateRange{minDate, maxDate}};
  return mark;
}

void MessageArchive::chatClearFinished(ChatId chatId, std::uint64_t clearMark, bool succeeded) {
  const auto pending = pendingClears_.find(clearMark);
  // An unknown mark, or one of another chat, changes nothing, so finishing the same clear twice
  // does no harm.
  if (pending == pendingClears_.end() || pending->second.chatId != chatId) return;
  // The window runs from the moment the clear was asked for, not from its answer. Both values are
  // copied because the entry is erased before they are used.
  const Clock::TimePoint since = pending->second.since;
  const std::optional<DateRange> range = pending->second.range;
  pendingClears_.erase(pending);
  if (!succeeded) return;
  const std::string prefix = chatPrefix(chatId);
  if (range) {
    std::erase_if(clearedRanges_,
                  [this](const ClearedRange& cleared) { return clock_.now() - cleared.since >= kClearWindow; });
    clearedRanges_.push_back(ClearedRange{chatId, since, *range});
    auto inRange = [&](const std::string& key, const auto&) {
      if (!key.starts_with(prefix)) return false;
      const std::optional<std::int64_t> date = messageDate(key);
      // An entry whose date cannot be found stays, as nothing shows that it lies in the range.
      return date && range->contains(*date);
    };
    // The dates are read before either table loses an entry.
    std::vector<std::string> doomed;
    for (const auto& [key, kept] : deleted_) {
      if (inRange(key, kept)) doomed.push_back(key);
    }
    for (const auto& [key, chain] : edits_) {
      if (inRange(key, chain)) doomed.push_back(key);
    }
    // A key held by both tables is listed twice; the second round finds nothing to erase.
    for (const std::string& key : doomed) {
      deleted_.erase(key);
      edits_.erase(key);
    }
    if (!doomed.empty()) _changed();
    return;
  }
  auto [cleared, inserted] = clearedChats_.try_emplace(chatId, since);
  // With several clears of one chat, the latest request decides how long the window lasts, even if
  // their answers arrive out of order.
  if (!inserted) cleared->second = std::max(cleared->second, since);
  auto ofChat = [&prefix](const std::string& key, const auto&) { return key.starts_with(prefix); };
  deleted_.eraseIf(ofChat);
  edits_.eraseIf(ofChat);
  _changed();
}

// ---- Reading ----

std::vector<MessageArchive::MessagePtr> MessageArchive::deletedIn(ChatId chatId) const {
  std::vector<MessagePtr> result;
  // Switching the setting off hides what was kept but does not erase it, so it shows again when
  // the setting is back on.
  if (!keepDeleted) return result;
  for (const auto& [key, kept] : deleted_) {
    if (ChatId(kept.message->chatId) == chatId) result.push_back(kept.message);
  }
  return result;
}

bool MessageArchive::isDeleted(ChatId chatId, MessageId messageId) const {
  return keepDeleted && deleted_.contains(_key(chatId, messageId));
}

std::vector<EditVersion> MessageArchive::versionsOf(ChatId chatId, MessageId messageId) const {
  if (!keepEditHistory) return {};
  std::vector<EditVersion> result;
  if (const EditChain* chain = edits_.find(_key(chatId, messageId))) {
    for (const KeptVersion& kept : chain->versions) {
      // Versions that could not be decoded have no content. They are left out here but stay in the
      // chain, so that the file keeps them.
      if (kept.version.content) result.push_back(kept.version);
    }
  }
  return result;
}

std::int64_t MessageArchive::droppedVersionsOf(ChatId chatId, MessageId messageId) const {
  if (!keepEditHistory) return 0;
  const EditChain* chain = edits_.find(_key(chatId, messageId));
  return chain ? chain->dropped : 0;
}

void MessageArchive::forget(ChatId chatId, MessageId messageId) {
  if (dropKept(_key(chatId, messageId))) _changed();
}

void MessageArchive::clear() {
  // The recent copies stay, so a message seen before this can still be kept when it is edited or
  // deleted later. The file's unknown keys stay as well.
  deleted_.clear();
  edits_.clear();
  unreadDeleted_.clear();
  _changed();
}

// ---- Saving ----

void MessageArchive::_changed() {
  revision.bump();
  const Clock::TimePoint now = clock_.now();
  if (!firstUnsaved_) firstUnsaved_ = now;
  // The quiet period, but never past the longest wait of the oldest unsaved change.
  const auto left = std::chrono::duration_cast<Clock::Duration>(*firstUnsaved_ + kSaveLongestWait - now);
  // Suppose a delay of 3 s, a longest wait of 5 s and changes at 0, 2 and 4 s. The remaining waits
  // are 5, 3 and 1 s, the delays therefore 3, 3 and 1 s, and the save runs at 5 s. The lower bound
  // of zero covers a timer that is already late.
  const Clock::Duration delay = std::clamp(left, Clock::Duration(0), kSaveDelay);
  saveTimer_ = clock_.singleShot(delay, &anchor_, [this] { spawn(save(), "message archive save"); });
}

// Applies the limits just before a save takes its snapshot, so the tables may exceed them for a
// while between saves.
void MessageArchive::trim() {
  if (isSecretChat_) {
    // What an older file kept of secret chats, now that they are known.
    const auto secret = [this](const std::string& key, const auto&) {
      const std::optional<std::int64_t> chat = chatOfKey(key);
      return chat && isSecret(ChatId(*chat));
    };
    deleted_.eraseIf(secret);
    edits_.eraseIf(secret);
  }
  while (deleted_.size() + unreadDeleted_.size() > kDeletedLimit) {
    // Unreadable elements count towards the limit and go first, since nobody can look at them;
    // readable messages follow, oldest first.
    if (!unreadDeleted_.empty()) {
      unreadDeleted_.erase(unreadDeleted_.begin());
    } else {
      deleted_.popFront();
    }
  }
  while (edits_.size() > kEditedLimit) edits_.popFront();
  edits_.forEachValue([](const std::string&, EditChain& chain) {
    if (chain.versions.size() <= kVersionLimit) return;
    // Nothing is added afterwards, so this cuts to exactly the limit, unlike the step in
    // onContentChanged. It matters for chains that were read from a file.
    const auto excess = static_cast<std::ptrdiff_t>(chain.versions.size() - kVersionLimit);
    chain.versions.erase(chain.versions.begin(), chain.versions.begin() + excess);
    chain.dropped += excess;
  });
}

namespace {

// Copies the lists but only shares the texts, which are constant. The tables can therefore change
// on while another thread encodes the snapshot.
Snapshot snapshotOf(const std::vector<MessageArchive::Text>& unreadDeleted,
                    const LinkedMap<std::string, MessageArchive::KeptMessage>& deleted,
                    const LinkedMap<std::string, MessageArchive::EditChain>& edits,
                    const std::vector<std::pair<std::string, MessageArchive::Text>>& extra) {
  Snapshot snapshot;
  snapshot.deleted.reserve(unreadDeleted.size() + deleted.size());
  snapshot.deleted.insert(snapshot.deleted.end(), unreadDeleted.begin(), unreadDeleted.end());
  for (const auto& [key, kept] : deleted) snapshot.deleted.push_back(kept.json);
  snapshot.edits.reserve(edits.size());
  for (const auto& [key, chain] : edits) {
    Snapshot::Chain copy{key, {}, chain.dropped};
    copy.versions.reserve(chain.versions.size());
    for (const auto& version : chain.versions) copy.versions.push_back(version.text);
    snapshot.edits.push_back(std::move(copy));
  }
  snapshot.extra = extra;
  return snapshot;
}

}  // namespace

QByteArray MessageArchive::_encode() const { return encodeSnapshot(snapshotOf(unreadDeleted_, deleted_, edits_, extra_)); }

QByteArray MessageArchive::_encode(const Tables& tables) {
  return encodeSnapshot(snapshotOf(tables.unreadDeleted, tables.deleted, tables.edits, tables.extra));
}

QCoro::Task<void> MessageArchive::save() {
  // The timer and the first unsaved time are cleared before the write starts, so a change that
  // arrives while it runs begins a new wait of its own.
  saveTimer_.reset();
  firstUnsaved_.reset();
  trim();
  // Only the snapshot is taken here; the text is built and written on the saver's thread, in
  // the order the saves were made.
  auto snapshot = std::make_shared<const Snapshot>(snapshotOf(unreadDeleted_, deleted_, edits_, extra_));
  // The function holds the snapshot through a shared pointer and does not touch the archive, so it
  // can run on the writer's thread, and copying it copies no lists.
  Future<std::string> written = saver_->write([snapshot] { return encodeSnapshot(*snapshot); });
  // The archive may be gone when the write is answered: only locals from here on.
  const std::string failure = co_await written;
  if (!failure.empty()) debugLog("message archive not saved: " + failure);
}

void MessageArchive::waitForWrites() { saver_->waitForWrites(); }

// ---- Loading ----

namespace {

// where("deleted", 3) gives "deleted[3]: ". The edits pass an empty section to put the index right
// after the message key, as in "edits of -12:345[0]: ".
std::string where(std::string_view section, std::size_t index) {
  return std::string(section) + "[" + std::to_string(index) + "]: ";
}

MessageArchive::Text rawText(simdjson::dom::element element) { return sharedText(simdjson::minify(element)); }

MessageArchive::Tables decodeArchive(const QByteArray& bytes) {
  namespace dom = simdjson::dom;
  dom::parser parser;
  // simdjson reads past the end of its input, so the bytes are copied into a string with the
  // padding it needs. Elements refer to memory of the parser, which is why everything kept is
  // turned into strings of its own before this function returns.
  const simdjson::padded_string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  dom::element root;
  if (auto error = parser.parse(text).get(root)) {
    throw std::runtime_error(std::string("not JSON: ") + simdjson::error_message(error));
  }
  dom::object top;
  if (root.get_object().get(top)) throw std::runtime_error("the top level is not an object");

  MessageArchive::Tables tables;
  // For a section whose whole shape is wrong: nothing of it enters the tables, so the next save
  // would lose it. The flag makes load() copy the file aside first.
  const auto damaged = [&tables](std::string problem) {
    tables.damaged = true;
    noteSkipped(tables, std::move(problem));
  };
  dom::element deleted;
  // get() returns an error code, so the negation means that the key was found. A missing or null
  // section is simply empty, not damage.
  if (!top["deleted"].get(deleted) && !deleted.is_null()) {
    dom::array list;
    if (deleted.get_array().get(list)) {
      damaged("\"deleted\" is not a list");
    } else {
      std::size_t index = 0;
      for (dom::element element : list) {
        const std::size_t at = index++;
        // Whatever does not decode to a message is kept as it was written.
        if (!element.is_object()) {
          noteSkipped(tables, where("deleted", at) + "not an object");
          tables.unreadDeleted.push_back(rawText(element));
          continue;
        }
        try {
          auto message = std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::fromDom(element));
          if (!message) {
            noteSkipped(tables, where("deleted", at) + "not a message this program knows");
            tables.unreadDeleted.push_back(rawText(element));
            continue;
          }
          const std::string key = MessageArchive::_key(ChatId(message->chatId), MessageId(message->id));
          // The original text is kept with the decoded message, so fields the decoder does not
          // know survive the next save. For a message listed twice, the later element wins at the
          // place of the first.
          tables.deleted.put(key, MessageArchive::KeptMessage{std::move(message), rawText(element)});
        } catch (const td_api::DecodeError& error) {
          noteSkipped(tables, where("deleted", at) + error.what());
          tables.unreadDeleted.push_back(rawText(element));
        }
      }
    }
  }

  dom::element edits;
  if (!top["edits"].get(edits) && !edits.is_null()) {
    dom::object byKey;
    if (edits.get_object().get(byKey)) {
      damaged("\"edits\" is not an object");
    } else {
      for (dom::key_value_pair entry : byKey) {
        const std::string key(entry.key);
        MessageArchive::EditChain chain;
        dom::array list;
        if (entry.value.get_array().get(list)) {
          // Kept as the one element of its list.
          noteSkipped(tables, "edits of " + key + ": not a list");
          chain.versions.push_back(MessageArchive::KeptVersion{{}, rawText(entry.value)});
          tables.edits.put(key, std::move(chain));
          continue;
        }
        std::size_t index = 0;
        for (dom::element version : list) {
          const std::string at = "edits of " + key + where("", index++);
          MessageArchive::KeptVersion kept{{}, rawText(version)};
          // The version goes into the chain with its raw text before it is decoded. Each early
          // continue below thus leaves it in place without content, and the next save writes it
          // back unchanged.
          chain.versions.push_back(kept);
          MessageArchive::KeptVersion& last = chain.versions.back();
          dom::object fields;
          if (version.get_object().get(fields)) {
            noteSkipped(tables, at + "not an object");
            continue;
          }
          std::int64_t date = 0;
          dom::element dateValue;
          if (fields["d"].get(dateValue) || dateValue.get_int64().get(date)) {
            noteSkipped(tables, at + "\"d\" is not an integer");
            continue;
          }
          dom::element content;
          if (fields["c"].get(content)) {
            noteSkipped(tables, at + "\"c\" is missing");
            continue;
          }
          try {
            auto decoded =
                std::dynamic_pointer_cast<const td_api::MessageContent>(td_api::ConvertExtensions::fromDom(content));
            if (decoded) {
              last.version = EditVersion{std::move(decoded), date};
            } else {
              noteSkipped(tables, at + "not a content this program knows");
            }
          } catch (const td_api::DecodeError& error) {
            noteSkipped(tables, at + error.what());
          }
        }
        tables.edits.put(key, std::move(chain));
      }
    }
  }

  dom::element dropped;
  if (!top["dropped"].get(dropped) && !dropped.is_null()) {
    dom::object byKey;
    if (dropped.get_object().get(byKey)) {
      damaged("\"dropped\" is not an object");
    } else {
      for (dom::key_value_pair entry : byKey) {
        std::int64_t count = 0;
        // The counts are read after "edits" because they belong to chains that must exist by then;
        // a count never creates one.
        MessageArchive::EditChain* chain = tables.edits.find(std::string(entry.key));
        // A count for a message without versions says nothing.
        if (entry.value.get_int64().get(count) || count < 0) {
          noteSkipped(tables, "dropped of " + std::string(entry.key) + ": not a count");
        } else if (chain) {
          chain->dropped = count;
        }
      }
    }
  }

  for (dom::key_value_pair entry : top) {
    if (entry.key == "deleted" || entry.key == "edits" || entry.key == "dropped") continue;
    tables.extra.emplace_back(std::string(entry.key), rawText(entry.value));
  }
  return tables;
}

}  // namespace

// Runs on the worker thread and touches no member. It reports by exception what prevents reading
// at all, while damage to single elements ends up in the tables.
MessageArchive::Tables MessageArchive::_read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot open: " + file.errorString().toStdString());
  }
  const QByteArray text = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw std::runtime_error("cannot read: " + file.errorString().toStdString());
  }
  return _decode(text);
}

MessageArchive::Tables MessageArchive::_decode(const QByteArray& text) { return decodeArchive(text); }

QCoro::Task<void> MessageArchive::load() {
  // No file yet is the normal first start: nothing to load and nothing to report.
  if (!QFileInfo::exists(path_)) co_return;

  auto outcome = std::make_shared<ReadOutcome>();
  Completer<void> done;
  Future<void> finished = done.future();
  QThread* worker = QThread::create([outcome, path = path_] {
    try {
      // An exception must not leave the thread's function, since that would end the program, so
      // each one is turned into text in the outcome.
      outcome->tables = _read(path);
    } catch (const std::exception& error) {
      outcome->failed = true;
      outcome->failure = error.what();
    } catch (...) {
      outcome->failed = true;
      outcome->failure = "unknown failure";
    }
  });
  worker->setObjectName(QStringLiteral("archive-read"));
  // Queued to the archive's thread: the worker hands back its tables and touches nothing else.
  QObject::connect(worker, &QThread::finished, &anchor_,
                   [done = std::make_shared<Completer<void>>(std::move(done))] { done->complete(); });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
  co_await finished;

  if (outcome->failed) {
    debugLog("message archive unreadable: " + outcome->failure);
    // The unreadable file is moved out of the way before the next save would replace it.
    if (!moveAside(path_)) debugLog("message archive unreadable: cannot move it aside");
    co_return;
  }
  Tables& tables = outcome->tables;
  if (tables.skipped > 0) {
    debugLog("message archive: " + std::to_string(tables.skipped) +
             " unreadable entries kept as they were: " + tables.firstProblem);
  }
  // What could not be taken over exists only in the file on disk, which the next save replaces, so
  // the copy is made now.
  if (tables.damaged && !copyAside(path_)) debugLog("message archive damaged: cannot copy it aside");
  // Loaded once, at start, into empty tables: taken over whole rather than copied.
  if (deleted_.empty()) {
    deleted_ = std::move(tables.deleted);
  } else {
    // Something was kept while the file was being read, so the two are joined; for a key in both,
    // the file's entry replaces the one in memory.
    for (const auto& [key, kept] : tables.deleted) deleted_.put(key, kept);
  }
  if (edits_.empty()) {
    edits_ = std::move(tables.edits);
  } else {
    for (const auto& [key, chain] : tables.edits) edits_.put(key, chain);
  }
  unreadDeleted_.insert(unreadDeleted_.end(), tables.unreadDeleted.begin(), tables.unreadDeleted.end());
  extra_ = std::move(tables.extra);
  // Only the revision is raised, without _changed(), so that reading the file does not by itself
  // cause it to be written again.
  revision.bump();
}

// Gives null when the account keeps an archive of another type, so callers have to check the
// result.
MessageArchive* messageArchiveOf(TelegramAccount& account) { return dynamic_cast<MessageArchive*>(&account.archive()); }

}  // namespace norvel
