#include "app/state/actions/rich_message_actions.h"

#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;

QCoro::Task<RichMessageActions::RichPtr> RichMessageActions::fullRichMessage(TelegramAccount& account,
                                                                             std::int64_t chatId,
                                                                             std::int64_t messageId) {
  co_return co_await sent(account, td_api::GetFullRichMessage(chatId, messageId));
}

QCoro::Task<RichMessageActions::RichPtr> RichMessageActions::translation(TelegramAccount& account, std::int64_t chatId,
                                                                         std::int64_t messageId, std::string language) {
  co_return co_await sent(account,
                          td_api::TranslateMessageRichMessage(chatId, messageId, std::move(language), std::string()));
}

QCoro::Task<RichMessageActions::RichPtr> RichMessageActions::withAi(TelegramAccount& account, Ai ask,
                                                                    std::string prompt, InputPtr draft,
                                                                    std::string language) {
  switch (ask) {
    case Ai::Create:
      co_return co_await sent(account, td_api::CreateRichMessageWithAi(std::move(prompt), std::move(language), false));
    case Ai::Fix:
      co_return co_await sent(account, td_api::FixRichMessageWithAi(std::move(draft)));
    case Ai::Translate:
      co_return co_await sent(account, td_api::TranslateRichMessage(std::move(draft), std::move(language)));
    case Ai::Compose:
      break;
  }
  co_return co_await sent(account, td_api::ComposeRichMessageWithAi(std::move(draft)));
}

}  // namespace norvel
