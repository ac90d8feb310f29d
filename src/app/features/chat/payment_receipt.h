#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace norvel {

class TelegramAccount;

// What the receipt charged, as its total reads: stars as the number and the star; a regular
// payment as the invoice's price parts, the tip and the price parts of the shipping option
// chosen, in the invoice's currency (formatInvoiceAmount); empty for any other kind.
QString receiptTotal(const td_api::PaymentReceipt& receipt);

// What a regular payment charged, in the smallest unit of its currency; nothing for stars.
struct ReceiptCharge {
  std::int64_t amount = 0;
  QString currency;
};
std::optional<ReceiptCharge> receiptCharge(const td_api::PaymentReceipt& receipt);

// The receipt of a successful payment (a tap on its service line): asked through guard, then a
// sheet with the product, the total (with its value in US dollars under it, while the exchange
// rates know its currency), the seller, the date and, for stars, the transaction id as
// selectable text. UI thread.
QCoro::Task<void> showPaymentReceipt(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::Message> message);

}  // namespace norvel
