#pragma once

#include "app/state/holder_container.h"
#include "app/state/translations_notifier.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

class QWidget;

namespace norvel {

class TelegramAccount;

// One message of one chat. Message ids repeat across chats, so state kept per message is kept
// by the pair.
struct MessageKey {
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  friend auto operator<=>(const MessageKey&, const MessageKey&) = default;
  // "chat:message", the form the revealed set keeps.
  QString text() const;
};
std::ostream& operator<<(std::ostream& out, const MessageKey& key);

// The translation of one message of the current account (translations_notifier.h), or none;
// each bubble watches its own entry, which goes with the last bubble that watched it (the
// translation itself stays in translationsProvider).
extern const Family<MessageKey, Provider<std::optional<QString>>> translationProvider;

// The risky messages whose text the user chose to see, as "chat:message" keys. Kept in memory
// for as long as the program runs; each reveal replaces the set, so that every bubble of the
// message notices.
class RevealedRisky final : public Notifier<std::set<QString>> {
 public:
  void reveal(const QString& key);

 protected:
  std::set<QString> build(Ref&) override { return {}; }
};
extern const NotifierProvider<RevealedRisky> revealedRiskyProvider;

// The message a message replies to, by the replying message: GetRepliedMessage, null when TDLib
// answers with an error. Dropped once nothing watches it.
using RepliedMessage = std::shared_ptr<const td_api::Message>;
extern const Family<MessageKey, AsyncProvider<RepliedMessage>> replyTargetProvider;

// A message effect by its id (GetMessageEffect), null when TDLib answers with an error. Kept for
// as long as the program runs: one request per effect.
using MessageEffectPtr = std::shared_ptr<const td_api::MessageEffect>;
extern const Family<std::int64_t, AsyncProvider<MessageEffectPtr>> messageEffectProvider;

// What a tap on the paid reaction chip does; the paid reactions sheet installs it. Until then
// the tap writes one line and does nothing.
using PaidReactionHook = std::function<void(QWidget* from, std::shared_ptr<TelegramAccount> account,
                                            std::shared_ptr<const td_api::Message> message)>;
extern const Provider<PaidReactionHook> paidReactionProvider;

}  // namespace norvel
