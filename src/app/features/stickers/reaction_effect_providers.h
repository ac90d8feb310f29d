#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <memory>
#include <string>
#include <vector>

// What the chat reactions settings read of reactions: the custom emoji reaction animations
// (their section of effects) and the description of each emoji reaction. Both follow the
// signed-in account and are dropped when no view watches them; a TDLib failure reads as an
// empty list or as nothing and is never shown.
namespace norvel {

extern const AsyncProvider<std::vector<std::shared_ptr<const td_api::Sticker>>> customReactionEffectsProvider;
// Keyed by the reaction's emoji.
extern const Family<std::string, AsyncProvider<std::shared_ptr<const td_api::EmojiReaction>>> emojiReactionProvider;

}  // namespace norvel
