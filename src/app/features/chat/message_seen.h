#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

class QWidget;

namespace norvel {

class Clock;
class Strings;
class TelegramAccount;

// The date text of the lists about a message: the day header of the date, a blank and the
// time of day in the strings' language.
QString when(std::int64_t date, const Strings& strings, const Clock& clock);

// When the message was read (a toast by the kind of the answer), or, when the properties allow
// getting its viewers, the sheet of who viewed it ("seen_nobody" for none). The requests go
// through guard; nothing is shown once the view is gone. UI thread.
QCoro::Task<void> showMessageSeen(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::Message> message,
                                  std::shared_ptr<const td_api::MessageProperties> properties);

}  // namespace norvel
