#pragma once

#include "app/core/ids.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// The report of a chat or of some of its messages, step by step as the network asks: a reason
// from its list (a sheet of the options), a text (the details dialog), or messages to pick (a
// toast saying so). At most 6 requests; a TDLib failure is shown and ends the report, closing a
// sheet or dialog ends it silently, "report_sent" once it is accepted. UI thread.
QCoro::Task<void> reportChat(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId,
                             std::vector<MessageId> messageIds = {});

// The details dialog: a field of 2 to 4 visible lines holding at most 1,024 characters. "send"
// gives the trimmed text, which may be empty only when the text is optional (the press does
// nothing otherwise); "cancel" or a dismissal give nothing.
QCoro::Task<std::optional<QString>> askReportDetails(QWidget* context, bool optional);

inline constexpr int kReportDetailsLimit = 1024;
inline constexpr int kReportRequestLimit = 6;

}  // namespace norvel
