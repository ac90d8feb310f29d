#include "app/widgets/emoji_loader.h"

#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/state/session/account_holders.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

EmojiLoader::EmojiLoader(TdSend send) : send_(std::move(send)) {}

EmojiLoader::~EmojiLoader() {
  *alive_ = false;
  // A batch that was never sent ends for its waiters too (the account went away).
  const auto gone = std::make_exception_ptr(StateError("custom emoji loader closed"));
  for (auto& entry : pending_) entry.second.fail(gone);
}

QCoro::Task<td_api::TdObjectPtr> EmojiLoader::load(std::int64_t id) {
  Waiter waiter;
  if (auto it = pendingIndex_.find(id); it != pendingIndex_.end()) {
    waiter = pending_[it->second].second;
  } else {
    pendingIndex_.emplace(id, pending_.size());
    pending_.emplace_back(id, waiter);
  }
  if (!armed_) {
    armed_ = true;
    // A queued call runs after this turn and the tasks queued for its end, so every id asked
    // until then joins the batch.
    std::weak_ptr<bool> alive = alive_;
    postLater([this, alive] {
      if (auto locked = alive.lock(); locked && *locked) send();
    });
  }
  co_return co_await waiter;
}

void EmojiLoader::send() {
  armed_ = false;
  auto batch = std::exchange(pending_, {});
  pendingIndex_.clear();
  for (std::size_t start = 0; start < batch.size(); start += kBatchLimit) {
    const std::size_t end = std::min(batch.size(), start + kBatchLimit);
    std::vector<std::pair<std::int64_t, Waiter>> chunk(batch.begin() + static_cast<std::ptrdiff_t>(start),
                                                       batch.begin() + static_cast<std::ptrdiff_t>(end));
    spawn(sendChunk(send_, std::move(chunk)), "custom emoji batch");
  }
}

QCoro::Task<void> EmojiLoader::sendChunk(TdSend send, std::vector<std::pair<std::int64_t, Waiter>> chunk) {
  std::vector<std::int64_t> ids;
  ids.reserve(chunk.size());
  for (const auto& entry : chunk) ids.push_back(entry.first);
  std::map<std::int64_t, td_api::TdObjectPtr> found;
  try {
    auto answer = send(std::make_shared<td_api::GetCustomEmojiStickers>(std::move(ids)));
    const td_api::TdObjectPtr object = co_await answer;
    if (const auto* stickers = dynamic_cast<const td_api::Stickers*>(object.get())) {
      for (const auto& sticker : stickers->stickers) {
        if (!sticker) continue;
        if (const auto* type = dynamic_cast<const td_api::StickerFullTypeCustomEmoji*>(sticker->fullType.get())) {
          found.emplace(type->customEmojiId, sticker);
        }
      }
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    for (auto& entry : chunk) entry.second.fail(error);
    co_return;
  }
  for (auto& entry : chunk) {
    auto it = found.find(entry.first);
    entry.second.complete(it == found.end() ? nullptr : it->second);
  }
}

const Provider<std::shared_ptr<EmojiLoader>> emojiLoaderProvider("emojiLoaderProvider", [](Ref& ref) {
  return std::make_shared<EmojiLoader>(sendThrough(ref.watch(accountProvider)));
});

namespace {

QCoro::Task<td_api::TdObjectPtr> loadCustomEmoji(Ref ref, std::int64_t id) {
  const std::shared_ptr<EmojiLoader> loader = ref.watch(emojiLoaderProvider);
  auto sticker = loader->load(id);
  co_return co_await sticker;
}

}  // namespace

const Family<std::int64_t, AsyncProvider<td_api::TdObjectPtr>> customEmojiProvider(
    "customEmojiProvider",
    [](const std::int64_t& id) { return [id](Ref ref) { return loadCustomEmoji(std::move(ref), id); }; });

void forgetFailedEmoji(ProviderContainer& container, std::int64_t id) {
  const auto& holder = customEmojiProvider(id);
  if (!container.exists(holder)) return;
  if (container.read(holder).hasError()) container.invalidate(holder);
}

}  // namespace norvel
