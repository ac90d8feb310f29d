#pragma once

#include "app/core/ids.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QWidget;

namespace norvel {

class DestinationTable;
class TelegramAccount;

// The voters of every option of a poll: one voter request per option with votes, all sent
// before any answer is awaited (options without votes get an empty list without asking), then
// the vote statistics in the theme's brightness. A failed voter request is shown and nothing
// opens; failed statistics only write a debug line. The sheet, at most 75 % of the window
// high, has a section per option with voters: its text, " — " and the count of votes, then a
// row per voter with the time of the vote. UI thread.
QCoro::Task<void> showPollVoters(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const td_api::Message> message,
                                 std::shared_ptr<const td_api::Poll> poll);

// The voters of each option in option order, asked all at once; throws the first failure after
// every request has answered.
QCoro::Task<std::vector<std::shared_ptr<const td_api::PollVoters>>> pollVotersOfOptions(
    std::shared_ptr<TelegramAccount> account, ChatId chatId, MessageId messageId,
    std::shared_ptr<const td_api::Poll> poll);

// Registers what the poll view opens: routes::chat::PollVoters, PollOptionMenu (with the
// option's position) and AddPollOption, each for a chat and a message. The message is asked from TDLib afresh, so the tools act on its current poll;
// a message that is gone or holds no poll opens nothing (one debug line).
void addPollDestinations(DestinationTable& table);

}  // namespace norvel
