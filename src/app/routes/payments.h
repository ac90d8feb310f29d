#pragma once

#include "app/core/ids.h"

#include <QString>

// Payments (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::payments {

// The payment of a message's invoice; closes with the outcome's text.
struct PayInvoice {
  static constexpr char kName[] = "payments.pay_invoice";
  ChatId chat;
  MessageId message;
  using Result = QString;
};

}  // namespace norvel::routes::payments
