#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// The decimal digits of a card number as written in a text ("4111 1111-1111 1111" gives
// "4111111111111111").
QString cardNumberDigits(const QString& text);

// The sheet of a bank card number tapped in a message: TDLib is asked about the digits alone
// (a failure reads as no bank data and writes one debug line with the error only), then, while
// `context` is shown, a bottom sheet holds the bank's name (the text as written when TDLib
// names none), "copy" (the digits, then the toast "copied") and one row per action of the
// bank, which opens its address in the system's browser (https only). The digits and every copy
// of the text this code made are overwritten when the sheet closes. UI thread only.
QCoro::Task<void> showBankCardInfo(QWidget* context, std::shared_ptr<TelegramAccount> account, QString text);

}  // namespace norvel
