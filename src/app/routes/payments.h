#pragma once

// Payments. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::payments {

// The payment of a message's invoice: "chat_id", "message_id".
inline constexpr char kPayInvoice[] = "payments.pay_invoice";

}  // namespace norvel::routes::payments
