#pragma once

#include "app/core/ids.h"
#include "app/l10n/strings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace norvel {

class TelegramAccount;

// Whether the account may own one more chat with a public link. TDLib's limit check first;
// when TDLib refuses, the account's public chats are listed (through guard) in a sheet that
// says so, and the link of the chat the user picks is removed (through guard). True when the
// limit allows one more or that removal succeeded; false when `context` closed meanwhile, the
// list failed or nothing was picked. UI thread.
QCoro::Task<bool> ensurePublicChatSlot(QWidget* context, TelegramAccount& account);

// Why `username` cannot be the public link of `chatId` (0 for a chat not created yet): the
// text of "username_purchasable", "username_taken", "username_invalid",
// "public_groups_unavailable" or "public_chats_limit", or the message of a failed check;
// nothing when it can be used.
QCoro::Task<std::optional<QString>> usernameProblem(TelegramAccount& account, ChatId chatId, QString username,
                                                    Strings strings);

}  // namespace norvel
