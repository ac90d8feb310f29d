#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>

namespace norvel {

class TelegramAccount;

// The rich message of a chat message: all of it, and its translation. A refused request fails
// the task with a TdException; screens send through `guard`.
struct RichMessageActions {
  using RichPtr = std::shared_ptr<const td_api::RichMessage>;

  static QCoro::Task<RichPtr> fullRichMessage(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId);
  // The message's whole rich message in `language`, in the default tone.
  static QCoro::Task<RichPtr> translation(TelegramAccount& account, std::int64_t chatId, std::int64_t messageId,
                                          std::string language);
};

}  // namespace norvel
