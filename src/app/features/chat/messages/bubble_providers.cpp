/*
 * Keeps what message bubbles share beside the messages themselves: translations by message, the
 * keys of revealed content, and the reply targets and effects loaded from TDLib. The notifiers
 * change a copy of their state and hand it to setState, and translationProvider picks one
 * message's entry out of the whole map. The two loaders log a TDLib failure and answer with an
 * empty result, so a bubble has to cope with one.
 */
#include "app/features/chat/messages/bubble_providers.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <string>

namespace norvel {

// Chat -1005 and message 42 give "-1005:42", the same form as the stream operator writes.
QString MessageKey::text() const { return QString::number(chatId) + QLatin1Char(':') + QString::number(messageId); }

std::ostream& operator<<(std::ostream& out, const MessageKey& key) { return out << key.chatId << ':' << key.messageId; }

std::map<MessageKey, QString> TranslationsNotifier::build(Ref& ref) {
  // Another account's translations belong to its chats, not to this one's.
  try {
    ref.watch(accountProvider);
  } catch (const std::exception&) {
    // No account yet: the map starts empty and starts over when one comes.
  }
  return {};
}

// Replaces an earlier translation of the same message.
void TranslationsNotifier::set(MessageKey key, QString text) {
  auto next = state();
  next[key] = std::move(text);
  setState(std::move(next));
}

void TranslationsNotifier::remove(MessageKey key) {
  // Leaves before setState, so removing an absent key publishes no new state.
  if (!state().contains(key)) return;
  auto next = state();
  next.erase(key);
  setState(std::move(next));
}

const NotifierProvider<TranslationsNotifier> translationsProvider("translationsProvider");

const Family<MessageKey, Provider<std::optional<QString>>> translationProvider(
    "translationProvider", [](const MessageKey& key) {
      return [key](Ref& ref) -> std::optional<QString> {
        const auto& all = ref.watch(translationsProvider);
        const auto entry = all.find(key);
        // Nullopt means that no translation is stored; a stored empty text is still returned as a
        // value.
        if (entry == all.end()) return std::nullopt;
        return entry->second;
      };
    });

void RevealedRisky::reveal(const QString& key) {
  // Revealing a key again changes nothing and publishes nothing.
  if (state().contains(key)) return;
  auto next = state();
  next.insert(key);
  setState(std::move(next));
}

const NotifierProvider<RevealedRisky> revealedRiskyProvider("revealedRiskyProvider");

namespace {

// ref and key are taken by value because the coroutine may run on after the lambda that started it
// has returned. The account is read outside the try, so an error there reaches the provider
// instead of becoming an empty reply.
QCoro::Task<RepliedMessage> repliedMessage(Ref ref, MessageKey key) {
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

// The key names the message that replies, not the one it replies to.
const Family<MessageKey, AsyncProvider<RepliedMessage>> replyTargetProvider(
    "replyTargetProvider",
    [](const MessageKey& key) { return [key](Ref ref) { return repliedMessage(std::move(ref), key); }; },
    {.autoDispose = true});

const Family<std::int64_t, AsyncProvider<MessageEffectPtr>> messageEffectProvider(
    "messageEffectProvider",
    [](const std::int64_t& id) { return [id](Ref ref) { return messageEffect(std::move(ref), id); }; });

// The default hook just logs, so calling it is harmless before a real sheet takes its place.
const Provider<PaidReactionHook> paidReactionProvider("paidReactionProvider", [](Ref&) -> PaidReactionHook {
  return [](QWidget*, std::shared_ptr<TelegramAccount>, std::shared_ptr<const td_api::Message>) {
    debugLog("paid reaction: no sheet installed");
  };
});

}  // namespace norvel
