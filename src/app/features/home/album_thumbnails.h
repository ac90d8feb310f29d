#pragma once

#include "app/core/async/clock.h"
#include "app/features/home/tile_content.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace norvel {

class TelegramAccount;

// The small thumbnails of the album a chat row's last message belongs to, by (chat, message,
// album). A row whose message is in an album asks with want(); the lookup starts only once the
// list has been still for kSettleDelay and the row is still shown then (stillShown), so a fling
// sends nothing. Each key is asked for once: getChatHistory of the local database first, the
// network only when that found fewer than 2. A TDLib error gives an empty list (the row keeps
// its own thumbnail); any other failure is logged once and gives the same.
//
// At most kCapacity answers are kept, the least recently shown go first. Owned by the chat
// tile delegate; UI thread. `answered` says which chat's row to repaint.
class AlbumThumbnails final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCapacity = 64;
  static constexpr int kMaxThumbnails = 3;
  static constexpr int kHistoryLimit = 10;
  static constexpr Clock::Duration kSettleDelay{150};

  AlbumThumbnails(Clock& clock, QObject* parent = nullptr);
  ~AlbumThumbnails() override;

  // Where the lookups go, and whether a key's row is still in sight.
  std::function<std::shared_ptr<TelegramAccount>()> account;
  std::function<bool(const AlbumKey&)> stillShown;

  // The thumbnails found for `key`; null while not answered (or let go).
  const std::vector<std::shared_ptr<const td_api::Minithumbnail>>* find(const AlbumKey& key) const;
  // The row of `key` is painted: remembers it to ask for once the list is still.
  void want(const AlbumKey& key);
  // The list moved: the wait for stillness starts again.
  void scrolled();

  int requestsSent() const { return requestsSent_; }
  int cached() const { return static_cast<int>(answers_.size()); }

  // The first kMaxThumbnails minithumbnails of the album among the messages from the key's
  // message on. Fails as the request does.
  static QCoro::Task<std::vector<std::shared_ptr<const td_api::Minithumbnail>>> load(TelegramAccount& account,
                                                                                     AlbumKey key, bool onlyLocal);

 Q_SIGNALS:
  void answered(ChatId chatId);

 private:
  using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  static Key keyOf(const AlbumKey& key) { return {key.chatId.value(), key.messageId.value(), key.albumId}; }
  void arm();
  void settled();
  // Static: the lookup may end after its cache is gone, and then stores nothing.
  static QCoro::Task<void> lookUp(QPointer<AlbumThumbnails> self, std::shared_ptr<TelegramAccount> account,
                                  AlbumKey key);
  void store(const AlbumKey& key, std::vector<std::shared_ptr<const td_api::Minithumbnail>> found);

  Clock& clock_;
  Clock::TimerHandle timer_;
  std::set<Key> wanted_;
  std::set<Key> asked_;  // in flight or answered; a key whose answer was let go may be asked again
  struct Answer {
    std::vector<std::shared_ptr<const td_api::Minithumbnail>> thumbnails;
    std::list<Key>::iterator place;
  };
  mutable std::map<Key, Answer> answers_;
  mutable std::list<Key> order_;  // most recently shown first
  int requestsSent_ = 0;
};

}  // namespace norvel
