#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace norvel {

class TelegramAccount;

// The requests of paying a regular invoice with a saved card and of the bank card lookup, one
// request each. A refused request fails the task with a TdException; screens send through
// `guard`. The texts a caller hands in that are secrets (the password, a card number) are
// moved into the request and overwritten once it has been sent. UI thread only.
struct PaymentActions {
  using InvoicePtr = std::shared_ptr<const td_api::InputInvoiceMessage>;

  static QCoro::Task<std::shared_ptr<const td_api::OrderInfo>> savedOrderInfo(TelegramAccount& account);
  // Stores the order information with the account (allow_save) once it is valid.
  static QCoro::Task<std::shared_ptr<const td_api::ValidatedOrderInfo>> validateOrderInfo(
      TelegramAccount& account, InvoicePtr invoice, std::shared_ptr<const td_api::OrderInfo> orderInfo);
  static QCoro::Task<std::shared_ptr<const td_api::TemporaryPasswordState>> temporaryPasswordState(
      TelegramAccount& account);
  static QCoro::Task<std::shared_ptr<const td_api::TemporaryPasswordState>> createTemporaryPassword(
      TelegramAccount& account, std::string password, std::int64_t validFor);
  // No tip: the program never offers one.
  static QCoro::Task<std::shared_ptr<const td_api::PaymentResult>> sendPaymentForm(
      TelegramAccount& account, InvoicePtr invoice, std::int64_t formId, std::string orderInfoId,
      std::string shippingOptionId, std::string savedCredentialsId);
  static QCoro::Task<std::shared_ptr<const td_api::BankCardInfo>> bankCardInfo(TelegramAccount& account,
                                                                               std::string digits);
};

// The payment flows under way, one per account and invoice message: a second tap on an invoice's
// pay button while its flow runs starts nothing and waits for the same outcome. Process-wide,
// UI thread only; a flow is forgotten as soon as it has its outcome.
class PaymentFlows {
 public:
  // Whether the flow of that invoice message runs on `account`.
  static bool running(const TelegramAccount* account, std::int64_t chatId, std::int64_t messageId);
  // Starts the flow `start` makes for the invoice message unless one runs there already, and
  // gives the outcome of the flow that runs (its failure passes on to every caller).
  static QCoro::Task<QString> runOnce(const TelegramAccount* account, std::int64_t chatId, std::int64_t messageId,
                                      std::function<QCoro::Task<QString>()> start);
};

}  // namespace norvel
