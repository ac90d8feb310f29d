#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// The moderation dialogs on the sender of a message or of a reaction. Each takes the view that
// asks and the signed-in account; requests go through guard (a TDLib failure is shown and ends
// the dialog), dismissing sends nothing, and after every wait they stop when the view is gone.
// Deleting a sender's messages is the user's own deletion: the message archive is told before
// the request, so TDLib's deletions that follow are not kept as deleted by others. UI thread.

// For a message of a supergroup: report it as spam ("report_spam", on) and/or delete every
// message of its sender in the chat ("delete_all_from_user", off); the deletion only after the
// report succeeded. Other chats: nothing at all.
QCoro::Task<void> moderateSender(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const td_api::Message> message);
// For a message of the replies chat: blocks its sender, with the three choices of deleting
// this message (on), all of the sender's messages (off) and reporting spam (off); blocks even
// with all three off.
QCoro::Task<void> blockFromReplies(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Message> message);
// The sheet over the list of reactions for one reacting sender: delete this reaction or all
// recent ones (when the properties allow deleting), report them (when they allow reporting);
// "done" or "report_sent" afterwards.
QCoro::Task<void> moderateReaction(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Message> message,
                                   std::shared_ptr<const td_api::MessageSender> sender,
                                   std::shared_ptr<const td_api::MessageProperties> properties);

}  // namespace norvel
