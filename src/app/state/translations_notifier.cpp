/*
 * Updates the translation map and the queue of key ages together, so both hold the same keys.
 */
#include "app/state/translations_notifier.h"

#include <algorithm>

namespace norvel {

void TranslationsNotifier::set(TranslationKey key, std::optional<QString> text) {
  const auto held = std::find(order_.begin(), order_.end(), key);
  if (!text && held == order_.end()) return;
  auto next = state();
  // Setting a key again moves it to the back as the newest; a 501st key pushes out the front one.
  if (held != order_.end()) order_.erase(held);
  if (text) {
    next[key] = std::move(*text);
    order_.push_back(key);
    while (order_.size() > kCapacity) {
      next.erase(order_.front());
      order_.pop_front();
    }
  } else {
    next.erase(key);
  }
  setState(std::move(next));
}

const NotifierProvider<TranslationsNotifier> translationsProvider("translationsProvider");

}  // namespace norvel
