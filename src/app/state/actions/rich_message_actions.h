#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>

namespace norvel {

class TelegramAccount;

// The rich message of a chat message: all of it, and its translation; and rich messages the AI
// writes from a draft. A refused request fails the task with a TdException; screens send
// through `guard`.
struct RichMessageActions {
  using RichPtr = std::shared_ptr<const td_api::RichMessage>;
  using InputPtr = std::shared_ptr<const td_api::InputRichMessage>;

  // What the AI is asked for: a new message from a prompt, the draft composed, fixed, or
  // translated.
  enum class Ai { Create, Compose, Fix, Translate };

  static QCoro::Task<RichPtr> fullRichMessage(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId);
  // The message's whole rich message in `language`, in the default tone.
  static QCoro::Task<RichPtr> translation(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId,
                                          std::string language);
  // A rich message by the AI: Create writes one from `prompt` in `language`; Compose and Fix
  // rework `draft`; Translate puts `draft` into `language` in the default tone. No emoji added.
  static QCoro::Task<RichPtr> withAi(TelegramAccount& account, Ai ask, std::string prompt, InputPtr draft,
                                     std::string language);
};

}  // namespace norvel
