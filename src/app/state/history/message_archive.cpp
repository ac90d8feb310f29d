#include "app/state/history/message_archive.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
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

void noteSkipped(MessageArchive::Tables& tables, std::string problem) {
  if (tables.skipped++ == 0) tables.firstProblem = std::move(problem);
}

std::string chatPrefix(ChatId chatId) { return std::to_string(chatId.value()) + ":"; }

// The outcome of the worker's read: the tables, or why the file could not be read at all.
struct ReadOutcome {
  MessageArchive::Tables tables;
  std::string failure;
  bool failed = false;
};

}  // namespace

MessageArchive::MessageArchive(QString path, Clock& clock) : path_(std::move(path)), clock_(clock) {}

MessageArchive::~MessageArchive() = default;

std::string MessageArchive::_key(ChatId chatId, MessageId messageId) {
  return std::to_string(chatId.value()) + ":" + std::to_string(messageId.value());
}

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
  if (!message) return;
  recent_.putLast(_key(ChatId(message->chatId), MessageId(message->id)), message);
  if (recent_.size() > kRecentLimit) recent_.popFront();
}

void MessageArchive::onSendSucceeded(const MessagePtr& message, MessageId oldMessageId) {
  if (!message) return;
  recent_.erase(_key(ChatId(message->chatId), oldMessageId));
  remember(message);
}

void MessageArchive::onEdited(ChatId chatId, MessageId messageId, std::int64_t editDate) {
  MessagePtr* copy = recent_.find(_key(chatId, messageId));
  if (!copy || !*copy) return;
  *copy = td_api::MessageExtensions::copyWith(**copy, {.editDate = editDate});
}

void MessageArchive::onContentChanged(ChatId chatId, MessageId messageId, const ContentPtr& content) {
  const std::string key = _key(chatId, messageId);
  MessagePtr* copy = recent_.find(key);
  if (!copy || !*copy || !content) return;
  const MessagePtr old = *copy;
  *copy = td_api::MessageExtensions::copyWith(*old, {.content = content});
  if (!keepEditHistory) return;
  const std::optional<std::string> oldText = textOf(old->content.get());
  if (!oldText) return;
  if (textOf(content.get()) == oldText) return;
  edits_.at(key).push_back(KeptVersion{EditVersion{old->content, old->editDate > 0 ? old->editDate : old->date},
                                       old->content->toJson().dump()});
  _changed();
}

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
  if (const MessagePtr* copy = recent_.find(key); copy && *copy) return (*copy)->date;
  if (const KeptMessage* kept = deleted_.find(key); kept && kept->message) return kept->message->date;
  if (const auto* versions = edits_.find(key); versions && !versions->empty()) return versions->front().version.date;
  return std::nullopt;
}

namespace {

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
    const bool group = (!sender.empty() && entry.sender == sender) || (!topic.empty() && entry.sender == topic);
    if (entry.chatId == chatId && group && clock_.now() - entry.since < kClearWindow) return true;
  }
  return false;
}

std::uint64_t MessageArchive::markGroupDeleted(ChatId chatId, std::string group,
                                               std::string (*groupOf)(const td_api::Message&)) {
  const std::uint64_t mark = nextClearMark_++;
  // Entries whose window has passed say nothing any more.
  std::erase_if(senderDeletes_,
                [this](const auto& entry) { return clock_.now() - entry.second.since >= kClearWindow; });
  SenderDelete entry{chatId, std::move(group), clock_.now(), {}};
  if (!entry.sender.empty()) {
    const std::string prefix = chatPrefix(chatId);
    for (const auto& [key, message] : recent_) {
      if (message && key.starts_with(prefix) && groupOf(*message) == entry.sender && ownDeletes_.insert(key).second) {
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
    it->second.since = clock_.now();
    return;
  }
  for (const std::string& key : it->second.marked) ownDeletes_.erase(key);
  senderDeletes_.erase(it);
}

void MessageArchive::onDeleted(ChatId chatId, const std::vector<MessageId>& messageIds) {
  bool changed = false;
  for (const MessageId id : messageIds) {
    const std::string key = _key(chatId, id);
    bool cleared = justCleared(chatId, messageDate(key));
    MessagePtr copy;
    recent_.erase(key, &copy);
    cleared = cleared || justDeletedBySender(chatId, copy);
    const bool own = ownDeletes_.erase(key) != 0;
    if (own || cleared) {
      const bool fromDeleted = deleted_.erase(key);
      const bool fromEdits = edits_.erase(key);
      changed = changed || fromDeleted || fromEdits;
    } else if (copy && !copy->isOutgoing && keepDeleted) {
      std::string json = copy->toJson().dump();
      deleted_.put(key, KeptMessage{std::move(copy), std::move(json)});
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
  if (pending == pendingClears_.end() || pending->second.chatId != chatId) return;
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
      return date && range->contains(*date);
    };
    // The dates are read before either table loses an entry.
    std::vector<std::string> doomed;
    for (const auto& [key, kept] : deleted_) {
      if (inRange(key, kept)) doomed.push_back(key);
    }
    for (const auto& [key, versions] : edits_) {
      if (inRange(key, versions)) doomed.push_back(key);
    }
    for (const std::string& key : doomed) {
      deleted_.erase(key);
      edits_.erase(key);
    }
    if (!doomed.empty()) _changed();
    return;
  }
  auto [cleared, inserted] = clearedChats_.try_emplace(chatId, since);
  if (!inserted) cleared->second = std::max(cleared->second, since);
  auto ofChat = [&prefix](const std::string& key, const auto&) { return key.starts_with(prefix); };
  deleted_.eraseIf(ofChat);
  edits_.eraseIf(ofChat);
  _changed();
}

// ---- Reading ----

std::vector<MessageArchive::MessagePtr> MessageArchive::deletedIn(ChatId chatId) const {
  std::vector<MessagePtr> result;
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
  if (const auto* versions = edits_.find(_key(chatId, messageId))) {
    for (const KeptVersion& kept : *versions) result.push_back(kept.version);
  }
  return result;
}

void MessageArchive::forget(ChatId chatId, MessageId messageId) {
  const std::string key = _key(chatId, messageId);
  const bool fromDeleted = deleted_.erase(key);
  const bool fromEdits = edits_.erase(key);
  if (fromDeleted || fromEdits) _changed();
}

void MessageArchive::clear() {
  deleted_.clear();
  edits_.clear();
  _changed();
}

// ---- Saving ----

void MessageArchive::_changed() {
  revision.bump();
  saveTimer_ = clock_.singleShot(kSaveDelay, &anchor_, [this] { spawn(save(), "message archive save"); });
}

void MessageArchive::trim() {
  while (deleted_.size() > kDeletedLimit) deleted_.popFront();
  while (edits_.size() > kEditedLimit) edits_.popFront();
}

QByteArray MessageArchive::_encode() const {
  // Spliced from the stored texts; only the keys are encoded here.
  std::size_t size = 32;
  for (const auto& [key, kept] : deleted_) size += kept.json.size() + 1;
  for (const auto& [key, versions] : edits_) {
    size += key.size() + 8;
    for (const KeptVersion& v : versions) size += v.contentJson.size() + 32;
  }
  std::string text;
  text.reserve(size);
  text += R"({"deleted":[)";
  bool first = true;
  for (const auto& [key, kept] : deleted_) {
    if (!first) text += ',';
    first = false;
    text += kept.json;
  }
  text += R"(],"edits":{)";
  first = true;
  for (const auto& [key, versions] : edits_) {
    if (!first) text += ',';
    first = false;
    text += Json(key).dump();
    text += ":[";
    for (std::size_t i = 0; i < versions.size(); ++i) {
      if (i > 0) text += ',';
      text += R"({"c":)";
      text += versions[i].contentJson;
      text += R"(,"d":)";
      text += std::to_string(versions[i].version.date);
      text += '}';
    }
    text += ']';
  }
  text += "}}";
  return QByteArray::fromStdString(text);
}

QCoro::Task<void> MessageArchive::save() {
  // Written here and now, on the UI thread: two saves can never interleave their writes.
  saveTimer_.reset();
  trim();
  const QByteArray text = _encode();
  try {
    writeFileAtomically(path_, text);
  } catch (const FileWriteError& error) {
    debugLog(std::string("message archive not saved: ") + error.what());
  }
  co_return;
}

// ---- Loading ----

namespace {

std::string where(std::string_view section, std::size_t index) {
  return std::string(section) + "[" + std::to_string(index) + "]: ";
}

MessageArchive::Tables decodeArchive(const QByteArray& bytes) {
  namespace dom = simdjson::dom;
  dom::parser parser;
  const simdjson::padded_string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  dom::element root;
  if (auto error = parser.parse(text).get(root)) {
    throw std::runtime_error(std::string("not JSON: ") + simdjson::error_message(error));
  }
  dom::object top;
  if (root.get_object().get(top)) throw std::runtime_error("the top level is not an object");

  MessageArchive::Tables tables;
  dom::element deleted;
  if (!top["deleted"].get(deleted) && !deleted.is_null()) {
    dom::array list;
    if (deleted.get_array().get(list)) {
      noteSkipped(tables, "\"deleted\" is not a list");
    } else {
      std::size_t index = 0;
      for (dom::element element : list) {
        const std::size_t at = index++;
        if (!element.is_object()) {
          noteSkipped(tables, where("deleted", at) + "not an object");
          continue;
        }
        try {
          auto message = std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::fromDom(element));
          if (!message) continue;  // a kind this program does not know
          const std::string key = MessageArchive::_key(ChatId(message->chatId), MessageId(message->id));
          tables.deleted.put(key, MessageArchive::KeptMessage{std::move(message), simdjson::minify(element)});
        } catch (const td_api::DecodeError& error) {
          noteSkipped(tables, where("deleted", at) + error.what());
        }
      }
    }
  }

  dom::element edits;
  if (!top["edits"].get(edits) && !edits.is_null()) {
    dom::object byKey;
    if (edits.get_object().get(byKey)) {
      noteSkipped(tables, "\"edits\" is not an object");
    } else {
      for (dom::key_value_pair entry : byKey) {
        const std::string key(entry.key);
        dom::array list;
        if (entry.value.get_array().get(list)) {
          noteSkipped(tables, "edits of " + key + ": not a list");
          continue;
        }
        std::vector<MessageArchive::KeptVersion> versions;
        std::size_t index = 0;
        for (dom::element version : list) {
          const std::string at = "edits of " + key + where("", index++);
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
              versions.push_back(
                  MessageArchive::KeptVersion{EditVersion{std::move(decoded), date}, simdjson::minify(content)});
            }
          } catch (const td_api::DecodeError& error) {
            noteSkipped(tables, at + error.what());
          }
        }
        tables.edits.put(key, std::move(versions));
      }
    }
  }
  return tables;
}

}  // namespace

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
  if (!QFileInfo::exists(path_)) co_return;

  auto outcome = std::make_shared<ReadOutcome>();
  Completer<void> done;
  Future<void> finished = done.future();
  QThread* worker = QThread::create([outcome, path = path_] {
    try {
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
    if (!moveAside(path_)) debugLog("message archive unreadable: cannot move it aside");
    co_return;
  }
  Tables& tables = outcome->tables;
  if (tables.skipped > 0) {
    debugLog("message archive: " + std::to_string(tables.skipped) +
             " unreadable entries left out: " + tables.firstProblem);
  }
  // Loaded once, at start, into empty tables: taken over whole rather than copied.
  if (deleted_.empty()) {
    deleted_ = std::move(tables.deleted);
  } else {
    for (const auto& [key, kept] : tables.deleted) deleted_.put(key, kept);
  }
  if (edits_.empty()) {
    edits_ = std::move(tables.edits);
  } else {
    for (const auto& [key, versions] : tables.edits) edits_.put(key, versions);
  }
  revision.bump();
}

MessageArchive* messageArchiveOf(TelegramAccount& account) { return dynamic_cast<MessageArchive*>(&account.archive()); }

}  // namespace norvel
