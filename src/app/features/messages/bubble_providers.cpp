/*
 * Gives message bubbles what their message does not carry itself: a translation, the revealed
 * risky texts, the replied-to message, an effect and the paid reaction hook. The entries that need
 * Telegram or a translation watch the current account first, so they follow an account switch. The
 * two requests turn a TDLib error into a null result and a log line.
 */
#include "app/features/messages/bubble_providers.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <string>

namespace norvel {

// The colon keeps pairs apart that would otherwise run together: 1 and 23 give "1:23", 12 and 3
// give "12:3".
QString MessageKey::text() const { return QString::number(chatId) + QLatin1Char(':') + QString::number(messageId); }

std::ostream& operator<<(std::ostream& out, const MessageKey& key) { return out << key.chatId << ':' << key.messageId; }

const Family<MessageKey, Provider<std::optional<QString>>> translationProvider(
    "translationProvider", [](const MessageKey& key) {
      return [key](Ref& ref) -> std::optional<QString> {
        // Private chats of two accounts share ids: the entry is the current account's.
        std::int64_t slot = 0;
        try {
          slot = ref.watch(accountProvider)->slot();
        } catch (const std::exception&) {
          return std::nullopt;  // no account: nothing is translated
        }
        // The whole map is watched, so a translation added later for this message is found when
        // the entry is computed again.
        const auto& all = ref.watch(translationsProvider);
        const auto entry = all.find(TranslationKey{slot, key.chatId, key.messageId});
        if (entry == all.end()) return std::nullopt;
        return entry->second;
      };
    },
    {.autoDispose = true});

void RevealedRisky::reveal(const QString& key) {
  // A key already in the set leaves the state untouched, so a repeated reveal sets no new state.
  if (state().contains(key)) return;
  auto next = state();
  next.insert(key);
  setState(std::move(next));
}

const NotifierProvider<RevealedRisky> revealedRiskyProvider("revealedRiskyProvider");

namespace {

QCoro::Task<RepliedMessage> repliedMessage(Ref ref, MessageKey key) {
  // Watched outside the try: a failure to get the account is not turned into a null message,
  // unlike a TDLib error below.
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto answer = account->send(td_api::GetRepliedMessage(key.chatId, key.messageId));
    co_return co_await answer;
  } catch (const TdException& e) {
    debugLog(std::string("replied message unavailable: ") + e.what());
  }
  co_return RepliedMessage();
}

QCoro::Task<MessageEffectPtr> messageEffect(Ref ref, std::int64_t id) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto answer = account->send(td_api::GetMessageEffect(id));
    co_return co_await answer;
  } catch (const TdException& e) {
    debugLog(std::string("message effect unavailable: ") + e.what());
  }
  co_return MessageEffectPtr();
}

}  // namespace

const Family<MessageKey, AsyncProvider<RepliedMessage>> replyTargetProvider(
    "replyTargetProvider",
    [](const MessageKey& key) { return [key](Ref ref) { return repliedMessage(std::move(ref), key); }; },
    {.autoDispose = true});

const Family<std::int64_t, AsyncProvider<MessageEffectPtr>> messageEffectProvider(
    "messageEffectProvider",
    [](const std::int64_t& id) { return [id](Ref ref) { return messageEffect(std::move(ref), id); }; });

const Provider<PaidReactionHook> paidReactionProvider("paidReactionProvider", [](Ref&) -> PaidReactionHook {
  return [](QWidget*, std::shared_ptr<TelegramAccount>, std::shared_ptr<const td_api::Message>) {
    debugLog("paid reaction: no sheet installed");
  };
});

}  // namespace norvel
