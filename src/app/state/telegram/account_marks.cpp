// The change counters (raised once a turn), the table of chat actions (typing and the like)
// and the ghost-read bases of TelegramAccount.

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/private_files.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace norvel {

namespace {

constexpr auto kActionLifetime = std::chrono::seconds(6);

}  // namespace

// ---- Coalesced change counters ----

void TelegramAccount::markList() { listMark_.mark(); }

void TelegramAccount::markUsers() { usersMark_.mark(); }

void TelegramAccount::markChat(ChatId chatId, bool affectsList) {
  if (affectsList) markList();
  if (!markedChatSet_.insert(chatId.value()).second) return;
  markedChats_.push_back(chatId.value());
  if (markedChats_.size() != 1) return;
  std::weak_ptr<bool> alive = alive_;
  atEndOfTurn([this, alive] {
    if (!alive.expired()) flushMarkedChats();
  });
}

void TelegramAccount::flushMarkedChats() {
  const std::vector<std::int64_t> marked = std::exchange(markedChats_, {});
  markedChatSet_.clear();
  for (const std::int64_t chatId : marked) {
    const auto counter = chatRevisions_.find(chatId);
    if (counter != chatRevisions_.end()) counter->second->bump();
  }
}

Counter& TelegramAccount::chatCounter(ChatId chatId) {
  auto& counter = chatRevisions_[chatId.value()];
  if (!counter) counter = std::make_unique<Counter>();
  return *counter;
}

// ---- Chat actions ----

void TelegramAccount::takeChatAction(ChatId chatId, std::int64_t senderId,
                                     std::shared_ptr<const td_api::ChatAction> action) {
  const auto pair = std::make_pair(chatId.value(), senderId);
  if (auto timer = actionTimers_.extract(pair)) {
    if (timer.mapped()) timer.mapped()->cancel();
  }
  if (!action || action->getConstructor() == td_api::ChatActionCancel::kTypeName) {
    clearChatAction(chatId, senderId);
    return;
  }
  caches_.chatActions.at(chatId.value()).put(senderId, ActiveChatAction{senderId, std::move(action)});
  markChat(chatId, true);
  actionTimers_[pair] = clock_->singleShot(kActionLifetime, this, [this, chatId, senderId] {
    // Dropping the handle of a timer that is firing is harmless; done first, so a listener
    // that reports a new action for the pair keeps its own timer.
    actionTimers_.erase(std::make_pair(chatId.value(), senderId));
    clearChatAction(chatId, senderId);
  });
}

void TelegramAccount::clearChatAction(ChatId chatId, std::int64_t senderId) {
  auto* senders = caches_.chatActions.find(chatId.value());
  if (!senders) return;
  if (!senders->erase(senderId)) return;
  if (senders->empty()) caches_.chatActions.erase(chatId.value());
  markChat(chatId, true);
}

// ---- Ghost reading ----

QString TelegramAccount::ghostReadPath() const {
  return QDir::toNativeSeparators(directory_ + QStringLiteral("/velq_ghost_read.json"));
}

const InsertionMap<std::int64_t, std::int64_t>& TelegramAccount::ghostReadBase() { return loadGhostRead(); }

InsertionMap<std::int64_t, std::int64_t>& TelegramAccount::loadGhostRead() {
  if (ghostReadBases_) return *ghostReadBases_;
  ghostReadBases_.emplace();
  QFile file(ghostReadPath());
  if (!file.exists()) return *ghostReadBases_;
  try {
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    GhostReadFile read = decodeGhostRead(file.readAll());
    *ghostReadBases_ = std::move(read.bases);
    ghostReadUnread_ = std::move(read.unread);
    if (!ghostReadUnread_.empty()) {
      debugLog("ghost read state: " + std::to_string(ghostReadUnread_.size()) +
               " unreadable entries kept as they were");
    }
  } catch (const std::exception& error) {
    debugLog(std::string("ghost read state unreadable: ") + error.what());
    ghostReadBases_.emplace();
    file.close();
    // Out of the way of the next save, which would otherwise replace it.
    if (!moveAside(ghostReadPath())) debugLog("ghost read state unreadable: cannot move it aside");
  }
  return *ghostReadBases_;
}

TelegramAccount::GhostReadFile TelegramAccount::decodeGhostRead(const QByteArray& bytes) {
  td_api::Json json;
  try {
    json = td_api::Json::parse(bytes.constData(), bytes.constData() + bytes.size());
  } catch (const td_api::Json::parse_error& error) {
    throw std::runtime_error("not JSON at byte " + std::to_string(error.byte));
  } catch (const td_api::Json::exception&) {
    // A number no double can hold is the parser's other refusal.
    throw std::runtime_error("not JSON: a number out of range");
  }
  if (!json.is_object()) throw std::runtime_error("not a JSON object");
  GhostReadFile file;
  for (const auto& [name, value] : json.items()) {
    std::int64_t chatId = 0;
    const char* end = name.data() + name.size();
    const auto [at, failure] = std::from_chars(name.data(), end, chatId);
    const bool isChat = !name.empty() && failure == std::errc() && at == end;
    // Only counts this program could have written: a real outside the 64-bit range would not
    // convert to one.
    const double count = value.is_number() ? std::trunc(value.get<double>()) : -1;
    if (!isChat || !(count >= 0 && count < 9.2e18)) {
      file.unread.emplace_back(name, value.dump());
      continue;
    }
    file.bases.put(chatId, value.is_number_integer() ? value.get<std::int64_t>() : static_cast<std::int64_t>(count));
  }
  return file;
}

void TelegramAccount::saveGhostRead() {
  const auto& bases = loadGhostRead();
  // A member that could not be read is kept until a base of the same chat replaces it.
  std::erase_if(ghostReadUnread_, [&bases](const auto& unread) {
    for (const auto& [chatId, base] : bases) {
      if (unread.first == std::to_string(chatId)) return true;
    }
    return false;
  });
  td_api::Json json = td_api::Json::object();
  for (const auto& [name, value] : ghostReadUnread_) json[name] = td_api::Json::parse(value);
  for (const auto& [chatId, base] : bases) json[std::to_string(chatId)] = base;
  QByteArray bytes = QByteArray::fromStdString(json.dump());
  if (!ghostReadWriter_) {
    // One writer thread per account, so saves reach the disk in the order they were made.
    ghostReadWriter_ = std::make_unique<QThreadPool>();
    ghostReadWriter_->setMaxThreadCount(1);
  }
  const QString path = ghostReadPath();
  ghostReadWriter_->start([path, bytes = std::move(bytes)] {
    // Written to an owner-only temporary file and renamed over the old one, so a crash never
    // leaves a torn file behind.
    try {
      writeFileAtomically(path, bytes);
    } catch (const FileWriteError& error) {
      debugLog(std::string("ghost read state not saved: ") + error.what());
    }
  });
}

void TelegramAccount::waitForGhostReadSaves() {
  if (ghostReadWriter_) ghostReadWriter_->waitForDone();
}

void TelegramAccount::markReadLocally(ChatId chatId) {
  const ChatPtr chat = caches_.chats.value(chatId.value());
  if (!chat) return;
  const std::int64_t unread = chat->unreadCount;
  if (unread == 0) return;
  auto& bases = loadGhostRead();
  if (const std::int64_t* base = bases.find(chatId.value()); base && *base == unread) return;
  bases.put(chatId.value(), unread);
  saveGhostRead();
  markChat(chatId, true);
  caches_.foldersRevision.bump();
}

void TelegramAccount::adjustGhostRead(ChatId chatId, std::int64_t unreadCount) {
  auto& bases = loadGhostRead();
  const std::int64_t* base = bases.find(chatId.value());
  if (!base || unreadCount >= *base) return;
  if (unreadCount == 0) {
    bases.erase(chatId.value());
  } else {
    bases.put(chatId.value(), unreadCount);
  }
  saveGhostRead();
}

}  // namespace norvel
