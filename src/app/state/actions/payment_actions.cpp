#include "app/state/actions/payment_actions.h"

#include "app/core/async/secret_text.h"
#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;
using namespace td_api;

QCoro::Task<std::shared_ptr<const OrderInfo>> PaymentActions::savedOrderInfo(TelegramAccount& account) {
  co_return co_await sent(account, GetSavedOrderInfo());
}

QCoro::Task<std::shared_ptr<const ValidatedOrderInfo>> PaymentActions::validateOrderInfo(
    TelegramAccount& account, InvoicePtr invoice, std::shared_ptr<const OrderInfo> orderInfo) {
  co_return co_await sent(account, ValidateOrderInfo(std::move(invoice), std::move(orderInfo), true));
}

QCoro::Task<std::shared_ptr<const TemporaryPasswordState>> PaymentActions::temporaryPasswordState(
    TelegramAccount& account) {
  co_return co_await sent(account, GetTemporaryPasswordState());
}

QCoro::Task<std::shared_ptr<const TemporaryPasswordState>> PaymentActions::createTemporaryPassword(
    TelegramAccount& account, std::string password, std::int64_t validFor) {
  CreateTemporaryPassword request(std::move(password), validFor);
  wipeSecret(password);
  // The request is encoded when it is sent; its copy of the password goes right after.
  auto sending = sent(account, request);
  wipeSecret(request.password);
  co_return co_await sending;
}

QCoro::Task<std::shared_ptr<const PaymentResult>> PaymentActions::sendPaymentForm(
    TelegramAccount& account, InvoicePtr invoice, std::int64_t formId, std::string orderInfoId,
    std::string shippingOptionId, std::string savedCredentialsId) {
  co_return co_await sent(
      account, SendPaymentForm(std::move(invoice), formId, std::move(orderInfoId), std::move(shippingOptionId),
                               std::make_shared<InputCredentialsSaved>(std::move(savedCredentialsId)), 0));
}

QCoro::Task<std::shared_ptr<const BankCardInfo>> PaymentActions::bankCardInfo(TelegramAccount& account,
                                                                              std::string digits) {
  GetBankCardInfo request(std::move(digits));
  wipeSecret(digits);
  auto sending = sent(account, request);
  wipeSecret(request.bankCardNumber);
  co_return co_await sending;
}

}  // namespace norvel
