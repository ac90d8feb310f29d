#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// What the receipt charged, as its total reads: stars as the number and the star; a regular
// payment as the invoice's price parts, the tip and the price parts of the shipping option
// chosen, in the invoice's currency (formatInvoiceAmount); empty for any other kind.
QString receiptTotal(const td_api::PaymentReceipt& receipt);

// The receipt of a successful payment (a tap on its service line): asked through guard, then a
// sheet with the product, the total, the seller, the date and, for stars, the transaction id as
// selectable text. UI thread.
QCoro::Task<void> showPaymentReceipt(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::Message> message);

}  // namespace norvel
