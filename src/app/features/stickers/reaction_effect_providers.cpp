/*
 * Fetches reaction data from TDLib in two coroutines, which the providers at the end wrap. Each
 * watches accountProvider before its first wait, so its result belongs to the current account, and
 * each turns a TdException into an empty value.
 */
#include "app/features/stickers/reaction_effect_providers.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

QCoro::Task<std::vector<std::shared_ptr<const td_api::Sticker>>> reactionEffects(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto asking = account->send(td_api::GetCustomEmojiReactionAnimations());
    const auto answer = co_await asking;
    co_return answer->stickers;
  } catch (const TdException&) {
  }
  // Reached only after a caught TdException, so a failure looks the same as an account without
  // effects.
  co_return std::vector<std::shared_ptr<const td_api::Sticker>>{};
}

QCoro::Task<std::shared_ptr<const td_api::EmojiReaction>> emojiReaction(Ref ref, std::string emoji) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto asking = account->send(td_api::GetEmojiReaction(emoji));
    co_return co_await asking;
  } catch (const TdException&) {
  }
  co_return std::shared_ptr<const td_api::EmojiReaction>();
}

}  // namespace

const AsyncProvider<std::vector<std::shared_ptr<const td_api::Sticker>>> customReactionEffectsProvider(
    "customReactionEffectsProvider", reactionEffects, {.autoDispose = true});

// The inner lambda copies the emoji and the coroutine takes it by value, so neither depends on the
// key reference staying alive.
const Family<std::string, AsyncProvider<std::shared_ptr<const td_api::EmojiReaction>>> emojiReactionProvider(
    "emojiReactionProvider",
    [](const std::string& emoji) { return [emoji](Ref ref) { return emojiReaction(std::move(ref), emoji); }; },
    {.autoDispose = true});

}  // namespace norvel
