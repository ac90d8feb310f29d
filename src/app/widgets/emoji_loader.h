#pragma once

#include "app/core/async/completion.h"
#include "app/state/holder_container.h"
#include "app/widgets/td_requests.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace norvel {

// Turns the custom emoji asked for during one turn of the event loop into one
// getCustomEmojiStickers request (in chunks of at most kBatchLimit ids, each id once).
// One per account, owned by the state container through emojiLoaderProvider. UI thread only.
// Ids asked while a batch is in flight form the next batch.
class EmojiLoader {
 public:
  static constexpr std::size_t kBatchLimit = 200;

  explicit EmojiLoader(TdSend send);
  ~EmojiLoader();
  EmojiLoader(const EmojiLoader&) = delete;
  EmojiLoader& operator=(const EmojiLoader&) = delete;

  // The td_api::Sticker of the custom emoji `id`, or null when TDLib returned none for it.
  // Fails with the request's failure, so a failed load is never taken for "no sticker".
  QCoro::Task<td_api::TdObjectPtr> load(std::int64_t id);

 private:
  using Waiter = Completion<td_api::TdObjectPtr>;
  void send();
  static QCoro::Task<void> sendChunk(TdSend send, std::vector<std::pair<std::int64_t, Waiter>> chunk);

  TdSend send_;
  std::vector<std::pair<std::int64_t, Waiter>> pending_;  // insertion order
  std::map<std::int64_t, std::size_t> pendingIndex_;
  bool armed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A new loader, with an empty table, for every account (and request path).
extern const Provider<std::shared_ptr<EmojiLoader>> emojiLoaderProvider;
// The td_api::Sticker of a custom emoji id, or null; kept while the loader lives, so each id
// is asked once per loader. A failed load stays a failure (not "no sticker"): forgetFailedEmoji
// lets the next view that shows the id ask again.
extern const Family<std::int64_t, AsyncProvider<td_api::TdObjectPtr>> customEmojiProvider;
void forgetFailedEmoji(ProviderContainer& container, std::int64_t id);

}  // namespace norvel
