#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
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

}  // namespace norvel
