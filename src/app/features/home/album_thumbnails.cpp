#include "app/features/home/album_thumbnails.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

namespace norvel {

AlbumThumbnails::AlbumThumbnails(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

AlbumThumbnails::~AlbumThumbnails() = default;

const std::vector<std::shared_ptr<const td_api::Minithumbnail>>* AlbumThumbnails::find(const AlbumKey& key) const {
  const auto found = answers_.find(keyOf(key));
  if (found == answers_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second.place);
  return &found->second.thumbnails;
}

void AlbumThumbnails::want(const AlbumKey& key) {
  const Key k = keyOf(key);
  if (asked_.contains(k)) return;
  if (wanted_.insert(k).second && !timer_) arm();
}

void AlbumThumbnails::scrolled() {
  if (!wanted_.empty()) arm();
}

void AlbumThumbnails::arm() {
  timer_ = clock_.singleShot(kSettleDelay, this, [this] {
    timer_.reset();
    settled();
  });
}

void AlbumThumbnails::settled() {
  std::shared_ptr<TelegramAccount> target;
  try {
    if (account) target = account();
  } catch (...) {
    target = nullptr;  // signed out meanwhile: nothing to ask
  }
  const std::set<Key> wanted = std::exchange(wanted_, {});
  if (!target) return;
  for (const Key& k : wanted) {
    const AlbumKey key{ChatId(std::get<0>(k)), MessageId(std::get<1>(k)), std::get<2>(k)};
    // A row scrolled away before the list came to rest asks nothing; it asks when shown again.
    if (stillShown && !stillShown(key)) continue;
    if (!asked_.insert(k).second) continue;
    ++requestsSent_;
    spawn(lookUp(QPointer<AlbumThumbnails>(this), target, key), "album thumbnails");
  }
}

QCoro::Task<std::vector<std::shared_ptr<const td_api::Minithumbnail>>> AlbumThumbnails::load(TelegramAccount& account,
                                                                                             AlbumKey key,
                                                                                             bool onlyLocal) {
  auto request =
      account.send(td_api::GetChatHistory(key.chatId.value(), key.messageId.value(), 0, kHistoryLimit, onlyLocal));
  const std::shared_ptr<const td_api::Messages> messages = co_await request;
  std::vector<std::shared_ptr<const td_api::Minithumbnail>> found;
  if (!messages) co_return found;
  for (const auto& message : messages->messages) {
    if (!message || message->mediaAlbumId != key.albumId) continue;
    if (auto thumb = ownThumbnailOf(message->content.get())) {
      found.push_back(std::move(thumb));
      if (static_cast<int>(found.size()) == kMaxThumbnails) break;
    }
  }
  co_return found;
}

QCoro::Task<void> AlbumThumbnails::lookUp(QPointer<AlbumThumbnails> self, std::shared_ptr<TelegramAccount> account,
                                          AlbumKey key) {
  std::vector<std::shared_ptr<const td_api::Minithumbnail>> found;
  try {
    auto local = load(*account, key, true);
    found = co_await local;
    if (!self) co_return;
    if (found.size() < 2) {
      auto remote = load(*account, key, false);
      found = co_await remote;
    }
  } catch (const TdException&) {
    found.clear();  // the row keeps the message's own thumbnail
  } catch (const std::exception& error) {
    debugLog(std::string("album thumbnails failed: ") + error.what());
    found.clear();
  }
  if (self) self->store(key, std::move(found));
}

void AlbumThumbnails::store(const AlbumKey& key, std::vector<std::shared_ptr<const td_api::Minithumbnail>> found) {
  const Key k = keyOf(key);
  auto existing = answers_.find(k);
  if (existing != answers_.end()) {
    existing->second.thumbnails = std::move(found);
  } else {
    order_.push_front(k);
    answers_.emplace(k, Answer{std::move(found), order_.begin()});
    while (static_cast<int>(answers_.size()) > kCapacity) {
      const Key oldest = order_.back();
      order_.pop_back();
      answers_.erase(oldest);
      asked_.erase(oldest);
    }
  }
  Q_EMIT answered(key.chatId);
}

}  // namespace norvel

#include "moc_album_thumbnails.cpp"
