/*
 * Wraps the payment and bank card requests to TDLib, and makes simultaneous calls for one invoice
 * message share a single payment flow. runOnce looks for an entry with the same account, chat and
 * message in a process-wide list. If it finds one, it awaits that entry's future; otherwise it
 * registers a new entry and spawns runPaymentFlow, which removes the entry and then settles the
 * future. The list has no lock, so everything has to stay on the UI thread.
 */
#include "app/state/actions/payment_actions.h"

#include "app/core/async/completion.h"
#include "app/core/async/secret_text.h"
#include "app/core/async/task_helpers.h"
#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace norvel {

namespace {

// The first three fields together are the key; the same message id in another chat is another
// flow. The account is only compared here, never dereferenced.
struct RunningPaymentFlow {
  const TelegramAccount* account;
  std::int64_t chatId;
  std::int64_t messageId;
  Future<QString> outcome;
};

// The account's pointer stays valid as the key: the flow holds the account until it ends.
std::vector<RunningPaymentFlow>& runningPaymentFlows() {
  static std::vector<RunningPaymentFlow> flows;
  return flows;
}

// The iterator is valid only until the list next grows or shrinks, so use it before any co_await
// and look the entry up again afterwards.
std::vector<RunningPaymentFlow>::iterator findPaymentFlow(const TelegramAccount* account, std::int64_t chatId,
                                                          std::int64_t messageId) {
  auto& flows = runningPaymentFlows();
  return std::find_if(flows.begin(), flows.end(), [&](const RunningPaymentFlow& f) {
    return f.account == account && f.chatId == chatId && f.messageId == messageId;
  });
}

// Takes `start` by value so that the callable, with whatever it captured, lives in this
// coroutine's frame for as long as the task it made is running.
QCoro::Task<void> runPaymentFlow(std::function<QCoro::Task<QString>()> start, Completer<QString> done,
                                 const TelegramAccount* account, std::int64_t chatId, std::int64_t messageId) {
  std::exception_ptr failure;
  QString outcome;
  try {
    auto flow = start();
    outcome = co_await flow;
  } catch (...) {
    // Kept instead of rethrown, so that a failed flow also leaves the list and its failure reaches
    // the waiting callers through the completer.
    failure = std::current_exception();
  }
  // Forgotten before anyone reads the outcome: a tap then starts a new flow.
  if (auto found = findPaymentFlow(account, chatId, messageId); found != runningPaymentFlows().end())
    runningPaymentFlows().erase(found);
  if (failure) {
    done.fail(failure);
  } else {
    done.complete(std::move(outcome));
  }
}

}  // namespace

bool PaymentFlows::running(const TelegramAccount* account, std::int64_t chatId, std::int64_t messageId) {
  return account != nullptr && findPaymentFlow(account, chatId, messageId) != runningPaymentFlows().end();
}

QCoro::Task<QString> PaymentFlows::runOnce(const TelegramAccount* account, std::int64_t chatId, std::int64_t messageId,
                                           std::function<QCoro::Task<QString>()> start) {
  if (auto found = findPaymentFlow(account, chatId, messageId); found != runningPaymentFlows().end()) {
    // Copied out of the entry, because the entry is erased before the outcome arrives.
    Future<QString> outcome = found->outcome;
    co_return co_await outcome;
  }
  Completer<QString> done;
  Future<QString> outcome = done.future();
  // Registered before the spawn: a QCoro task starts running at once, and a flow that ended
  // without suspending would otherwise look for its entry before it existed and leave it behind
  // for good.
  runningPaymentFlows().push_back({account, chatId, messageId, outcome});
  spawnIgnoringFailure(runPaymentFlow(std::move(start), std::move(done), account, chatId, messageId));
  co_return co_await outcome;
}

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
  // Moving a short string copies its characters and can leave them in the source, so the parameter
  // is overwritten as well.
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
  // Follows the same order as createTemporaryPassword: move, wipe the parameter, send, wipe the
  // request, and only then wait for the answer.
  GetBankCardInfo request(std::move(digits));
  wipeSecret(digits);
  auto sending = sent(account, request);
  wipeSecret(request.bankCardNumber);
  co_return co_await sending;
}

}  // namespace norvel
