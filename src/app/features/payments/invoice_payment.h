#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// Pays a regular invoice (one paid with a card) through the form TDLib gave for it, one modal
// step at a time: the order information when the invoice needs any (the saved info filled in,
// validated and stored by TDLib; an order TDLib refuses comes back in the dialog as typed, the
// refusal shown), the shipping option, the saved card, the temporary password (asked only when
// none is valid for more than a minute, and again after a wrong one), a last confirmation of
// the total, and the form itself. A form without a saved card is handed to the provider's own page when it
// has one. Answers "paid", "pending" (an address was opened for the payment to go on there),
// "failed" (a request failed and was shown, the payment was refused, no card can be used, or an
// amount does not add up) or "cancelled" (the user stopped, or `context` is no longer shown).
// Tips are never offered. UI thread only.
QCoro::Task<QString> payRegularInvoice(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                       std::shared_ptr<const td_api::InputInvoiceMessage> invoice,
                                       std::shared_ptr<const td_api::PaymentForm> form,
                                       std::shared_ptr<const td_api::PaymentFormTypeRegular> regular);

// The sum of the parts' amounts (0 for none); nothing when it leaves the 64-bit range.
std::optional<std::int64_t> priceTotal(const std::vector<std::shared_ptr<const td_api::LabeledPricePart>>& parts);

// Opens a payment page in the system's browser through the link opener (the link-safety
// verdict, and the warning where it asks): only an https address with a host. Anything else
// (an address that does not parse, another scheme) is not opened: the toast
// "payment_address_invalid" says so, one debug line names the scheme only, and the answer is
// false. The answer is also false when the user did not open it past the warning.
QCoro::Task<bool> openPaymentAddress(QWidget* context, QString address);

}  // namespace norvel
