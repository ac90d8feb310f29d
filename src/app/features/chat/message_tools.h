#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// Small tools on one message, each a prompt or a sheet and a request or two. Each takes the
// view that asks and the signed-in account; every request goes through guard (a TDLib failure
// is shown and ends the tool), a cancelled prompt or an empty text ends it silently, and after
// every wait it stops when the view is no longer shown. UI thread.
using ToolMessage = std::shared_ptr<const td_api::Message>;

// Sets, changes or (an empty text) removes the message's fact check; no toast.
QCoro::Task<void> editFactCheck(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message);
// The message's embedding code (for its album when it is in one) to the clipboard, "embed_copied".
QCoro::Task<void> copyEmbedCode(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message);
// The profile of the user who wrote the message: its private chat's profile page when the
// profile screen is registered ("home.chat_info"), else the private chat.
QCoro::Task<void> showMessageAuthor(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message);
// A quote of the message for a reply: the prompt holds the whole text (or caption), the user
// keeps the part to quote, TDLib finds where it stands (UTF-16 units). Null when there is no
// text, the prompt was cancelled or emptied, or TDLib does not find it.
QCoro::Task<std::shared_ptr<const td_api::InputTextQuote>> pickReplyQuote(QWidget* context,
                                                                          std::shared_ptr<TelegramAccount> account,
                                                                          ToolMessage message);
// The formatted text a quote is taken from: the text of a text message, the caption of a photo,
// video, document, audio, animation or voice note; null for any other kind.
std::shared_ptr<const td_api::FormattedText> quoteSourceOf(const td_api::Message& message);

// Adds one task, numbered after the largest task id (1 for an empty list).
QCoro::Task<void> addChecklistTask(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message,
                                   std::shared_ptr<const td_api::Checklist> checklist);
std::int64_t nextChecklistTaskId(const td_api::Checklist& checklist);
// The checklist editor with the checklist; its answer is sent as the message's new checklist.
QCoro::Task<void> editChecklist(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message,
                                std::shared_ptr<const td_api::Checklist> checklist);

// Adds an option of plain text to the message's poll.
QCoro::Task<void> addPollOption(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message);
// The sheet of one poll option: its text (semi-bold), who added it, "copy", and "delete" in
// the error colour when TDLib allows it (sent at once, no confirmation).
QCoro::Task<void> showPollOptionMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message,
                                     std::shared_ptr<const td_api::PollOption> option);

}  // namespace norvel
