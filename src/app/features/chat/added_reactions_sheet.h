#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// Who added which reaction to the message: one page of at most 100 under the heading of the
// full count, each row with the sender's avatar and name, when, and the emoji (a star for every
// other kind) at the end. When the properties allow deleting or reporting reactions, a tap on a
// row opens the moderation sheet for that sender above this one; otherwise rows take no taps.
// The request goes through guard. UI thread.
QCoro::Task<void> showAddedReactions(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::Message> message,
                                     std::shared_ptr<const td_api::MessageProperties> properties);

}  // namespace norvel
