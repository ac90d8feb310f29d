#pragma once

#include "app/state/holder_container.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace norvel {

// One message of one chat of one account slot: message ids repeat across chats, and the ids of
// private chats repeat across accounts.
struct TranslationKey {
  std::int64_t slot = 0;
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  friend auto operator<=>(const TranslationKey&, const TranslationKey&) = default;
};

// The translations of messages the user asked for, one text per message, for the whole
// application. The "translate" action sets and clears them; each bubble watches its own
// entry, so an entry coming or going rebuilds that message's bubble only. At most kCapacity
// entries are kept: setting one more drops the one set longest ago. UI thread.
class TranslationsNotifier final : public Notifier<std::map<TranslationKey, QString>> {
 public:
  static constexpr std::size_t kCapacity = 500;

  // Replaces the entry of `key` with `text`, or removes it when there is no text.
  void set(TranslationKey key, std::optional<QString> text);
  bool has(const TranslationKey& key) const { return state().contains(key); }

 protected:
  std::map<TranslationKey, QString> build(Ref&) override { return {}; }

 private:
  std::deque<TranslationKey> order_;  // the keys held, the longest held first
};
extern const NotifierProvider<TranslationsNotifier> translationsProvider;

}  // namespace norvel
