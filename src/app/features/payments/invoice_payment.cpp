/*
 * Takes a regular invoice from order details to the sent payment, one dialog or request at a time.
 * The order is fixed: order info and shipping, then the card, a temporary password, the total, the
 * user's confirmation and only then the payment itself. Each step waits for the previous one, and
 * the widget is checked after the waits because the user may have closed it. Requests whose
 * refusal needs an answer go through sendShown, which shows the error and returns the reason, so
 * the caller can ask again or stop. The outcome is returned as one of four words.
 */
#include "app/features/payments/invoice_payment.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/secret_text.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_opener.h"
#include "app/features/messages/message_media.h"
#include "app/features/payments/order_info_dialog.h"
#include "app/state/actions/payment_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QUrl>

#include <exception>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

namespace norvel {

namespace {

// A temporary password is used only while it has more than this left, in seconds.
constexpr std::int64_t kPasswordMinimumLeft = 60;
// What a new temporary password is asked for: half an hour.
constexpr std::int64_t kPasswordValidFor = 1800;

// What payRegularInvoice returns. Paid requires a successful result without a verification
// address, and pending means that a page outside the program has a part in the payment. Cancelled
// covers a dialog the user left and a temporary password that was not obtained.
const QString kPaid = QStringLiteral("paid");
const QString kPending = QStringLiteral("pending");
const QString kFailed = QStringLiteral("failed");
const QString kCancelled = QStringLiteral("cancelled");

// One required field is enough to bring up the order dialog; without any, the order and shipping
// ids stay empty.
bool needsOrderInfo(const td_api::Invoice& invoice) {
  return invoice.needName || invoice.needPhoneNumber || invoice.needEmailAddress || invoice.needShippingAddress;
}

// The saved order information: the form's, else the account's; none when TDLib has none.
QCoro::Task<std::shared_ptr<const td_api::OrderInfo>> savedOrderInfo(TelegramAccount& account,
                                                                     std::shared_ptr<const td_api::OrderInfo> inForm) {
  if (inForm != nullptr) co_return inForm;
  // Only TDLib's errors are turned into an empty result, so the dialog then starts blank. Other
  // exceptions reach the caller.
  try {
    auto asking = PaymentActions::savedOrderInfo(account);
    co_return co_await asking;
  } catch (const TdException& e) {
    debugLog("no saved order info: " + e.toString());
  }
  co_return std::shared_ptr<const td_api::OrderInfo>();
}

// Why a request of the payment gave nothing: TDLib refused it, or the account's client closed
// under it (the account starts again; nothing more can be sent through it). Either was shown.
enum class Refusal { None, Refused, ClientClosed };

// Awaits `request`; a TDLib refusal or a closed client is shown while `view` is shown and gives
// nothing with the reason; every other failure passes to the caller.
template <typename Request>
auto sendShown(QPointer<QWidget> view, Request request)
    -> QCoro::Task<std::pair<typename std::invoke_result_t<Request>::value_type, Refusal>> {
  using Answer = typename std::invoke_result_t<Request>::value_type;
  // The exception is kept as a pointer, so that both tests below can look at the same failure and
  // an unknown one can be thrown on unchanged.
  std::exception_ptr failure;
  try {
    auto sending = request();
    co_return std::pair<Answer, Refusal>(co_await sending, Refusal::None);
  } catch (...) {
    failure = std::current_exception();
  }
  const bool closed = isClientClosed(failure);
  const std::optional<TdFailure> refused = asTdFailure(failure);
  if (!closed && !refused) std::rethrow_exception(failure);
  if (isStillShown(view)) {
    // TDLib's own check before a saved card is used, in its own English words.
    if (refused && refused->message == QLatin1String("Temporary password required to use saved credentials")) {
      showToast(view, stringsOf(view).t(u"payment_password_expired"));
    } else {
      showError(view, failure);
    }
  }
  // A failure that counts as both is reported as ClientClosed, because asking again through a
  // closed client is pointless. The answer is then a default value, null for the shared pointers
  // used here, so callers look at the reason first.
  co_return std::pair<Answer, Refusal>(Answer(), closed ? Refusal::ClientClosed : Refusal::Refused);
}

// Whether a temporary password is valid now, asking the user for the account's password and
// creating one when none is valid for more than a minute. A password TDLib refuses (a wrong
// one) is asked for again after the refusal was shown. The typed password is overwritten once
// it has been sent.
QCoro::Task<bool> ensureTemporaryPassword(QWidget* context, std::shared_ptr<TelegramAccount> account) {
  QPointer<QWidget> view(context);
  auto checking = guard(context, [&] { return PaymentActions::temporaryPasswordState(*account); });
  const auto state = co_await checking;
  // Two levels are tested: the optional may be empty and the pointer in it may be null. Either one
  // ends the attempt.
  if (!state || !*state || !isStillShown(view)) co_return false;
  // With 61 seconds left the password is used, with 60 a new one is asked for. The confirmation
  // dialog still follows, and the password must last until the payment is sent.
  if ((*state)->hasPassword && (*state)->validFor > kPasswordMinimumLeft) co_return true;
  // Only a refusal by TDLib leads to another round. Success, a closed client, a vanished widget
  // and a cancelled or empty prompt all leave the loop.
  for (;;) {
    const Strings strings = stringsOf(view);
    PromptOptions options;
    options.obscure = true;
    auto prompting = promptText(view, strings.t(u"password"), strings.t(u"payment_password"), options);
    std::optional<QString> typed = co_await prompting;
    if (!typed || typed->isEmpty() || !isStillShown(view)) {
      if (typed) wipeSecret(*typed);
      co_return false;
    }
    // The request needs a std::string, so a second copy of the password exists from here on; the
    // first is overwritten at once.
    std::string password = typed->toStdString();
    wipeSecret(*typed);
    // QCoro tasks start running when they are called, so the lambda has already moved the password
    // out when the next line wipes what is left here. Wiping before this call would send an empty
    // password.
    auto creating = sendShown(view, [&] {
      return PaymentActions::createTemporaryPassword(*account, std::exchange(password, std::string()),
                                                     kPasswordValidFor);
    });
    wipeSecret(password);
    const auto [created, refusal] = co_await creating;
    // A request that succeeded but brought no usable password state counts as not unlocked.
    if (refusal == Refusal::None) co_return created != nullptr && created->hasPassword;
    if (refusal == Refusal::ClientClosed || !isStillShown(view)) co_return false;
  }
}

// The card to pay with: the one saved card, or the one chosen among several (the first marked).
QCoro::Task<std::optional<QString>> chooseCard(
    QWidget* context, const std::vector<std::shared_ptr<const td_api::SavedCredentials>>& saved) {
  std::vector<std::pair<QString, QString>> cards;
  for (const auto& card : saved) {
    // Null entries are dropped before counting, so a list with one real card and a null one skips
    // the dialog.
    if (card != nullptr) cards.emplace_back(QString::fromStdString(card->id), QString::fromStdString(card->title));
  }
  if (cards.empty()) co_return std::nullopt;
  if (cards.size() == 1) co_return cards.front().first;
  // Copied before the list is moved into the call, since cards must not be read after that.
  const QString first = cards.front().first;
  auto picking = pickOption<QString>(context, stringsOf(context).t(u"payment_card"), std::move(cards), first);
  co_return co_await picking;
}

// Gives an empty title when no saved card has this id.
QString cardTitle(const std::vector<std::shared_ptr<const td_api::SavedCredentials>>& saved, const QString& id) {
  for (const auto& card : saved) {
    if (card != nullptr && QString::fromStdString(card->id) == id) return QString::fromStdString(card->title);
  }
  return {};
}

void amountsDoNotAddUp(QWidget* view) {
  debugLog("payment: the invoice's amounts leave the 64-bit range");
  if (isStillShown(view)) showToast(view, stringsOf(view).t(u"payment_amount_invalid"));
}

}  // namespace

// Null parts are skipped and an empty list totals 0, while 1000 and 250 give 1250. A sum outside
// the signed 64-bit range gives no value instead of a wrapped amount.
std::optional<std::int64_t> priceTotal(const std::vector<std::shared_ptr<const td_api::LabeledPricePart>>& parts) {
  std::int64_t total = 0;
  for (const auto& part : parts) {
    if (part == nullptr) continue;
    if (__builtin_add_overflow(total, part->amount, &total)) return std::nullopt;
  }
  return total;
}

QCoro::Task<bool> openPaymentAddress(QWidget* context, QString address) {
  QPointer<QWidget> view(context);
  // Strict mode rejects a malformed address instead of repairing it. The scheme is compared
  // without regard to case, so HTTPS passes, and an address without a host is refused.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
    // Only the first 16 characters of the scheme are logged, which keeps the rest of the address
    // out of the log.
    debugLog("payment: an address of scheme \"" + url.scheme().left(16).toStdString() + "\" is not opened");
    if (isStillShown(view)) showToast(view, stringsOf(view).t(u"payment_address_invalid"));
    co_return false;
  }
  auto opening = openOutside(view, url);
  co_return co_await opening;
}

QCoro::Task<QString> payRegularInvoice(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                       std::shared_ptr<const td_api::InputInvoiceMessage> invoice,
                                       std::shared_ptr<const td_api::PaymentForm> form,
                                       std::shared_ptr<const td_api::PaymentFormTypeRegular> regular) {
  QPointer<QWidget> view(context);
  if (!account || !invoice || !form || !regular || !regular->invoice) co_return kFailed;
  // A reference into regular, which this coroutine holds by value, so it stays valid across all
  // the waits below.
  const td_api::Invoice& bill = *regular->invoice;
  const QString currency = QString::fromStdString(bill.currency);
  std::string orderInfoId;
  std::string shippingOptionId;
  std::int64_t shippingTotal = 0;

  if (needsOrderInfo(bill)) {
    auto loading = savedOrderInfo(*account, regular->savedOrderInfo);
    const std::shared_ptr<const td_api::OrderInfo> saved = co_await loading;
    if (!isStillShown(view)) co_return kCancelled;
    // A refused order comes back in the dialog as it was typed, for the user to correct.
    std::shared_ptr<const td_api::OrderInfo> shown = saved;
    std::shared_ptr<const td_api::ValidatedOrderInfo> validated;
    bool refused = false;
    // Repeats until TDLib accepts the order. Each exit inside returns an outcome, so validated is
    // set once the loop ends.
    while (validated == nullptr) {
      auto asking = askOrderInfo(view, regular->invoice, shown);
      const std::optional<std::shared_ptr<const td_api::OrderInfo>> entered = co_await asking;
      // Leaving the dialog counts as cancelled at first, but as failed once TDLib has refused an
      // order.
      if (!entered || !*entered || !isStillShown(view)) co_return refused ? kFailed : kCancelled;
      const std::shared_ptr<const td_api::OrderInfo> order = *entered;
      auto validating = sendShown(view, [&] { return PaymentActions::validateOrderInfo(*account, invoice, order); });
      auto [answer, refusal] = co_await validating;
      if (refusal == Refusal::ClientClosed || !isStillShown(view)) co_return kFailed;
      if (refusal == Refusal::Refused) {
        shown = order;
        refused = true;
        continue;
      }
      if (answer == nullptr) co_return kFailed;
      validated = std::move(answer);
    }
    orderInfoId = validated->orderInfoId;
    const auto& options = validated->shippingOptions;
    if (!options.empty()) {
      std::vector<std::pair<QString, QString>> rows;
      std::map<QString, std::int64_t> totals;
      for (const auto& option : options) {
        if (option == nullptr) continue;
        // Prices are added up before the dialog opens, so an option whose total overflows ends the
        // payment before the user can choose it.
        const std::optional<std::int64_t> total = priceTotal(option->priceParts);
        if (!total) {
          amountsDoNotAddUp(view);
          co_return kFailed;
        }
        const QString id = QString::fromStdString(option->id);
        // Keyed by the same id as the row, so the choice leads straight to its price without
        // adding it up again.
        totals[id] = *total;
        rows.emplace_back(id, QString::fromStdString(option->title) + QStringLiteral(" \u00B7 ") +
                                  formatInvoiceAmount(*total, currency));
      }
      // No row is marked in advance, unlike in chooseCard, so the shipping method is the user's
      // own choice.
      auto picking = pickOption<QString>(view, stringsOf(view).t(u"payment_shipping"), std::move(rows), std::nullopt);
      const std::optional<QString> chosen = co_await picking;
      if (!chosen || !isStillShown(view)) co_return kCancelled;
      shippingOptionId = chosen->toStdString();
      shippingTotal = totals[*chosen];
    }
  }

  // Without a saved card nothing can be charged from here. Only a provider of the Other kind
  // supplies a page to continue on, and its result is not known here, hence pending. The remaining
  // providers get a toast and the payment fails.
  if (regular->savedCredentials.empty()) {
    const td_api::PaymentProvider* provider = regular->paymentProvider.get();
    // The type id is compared first because static_cast does no check of its own.
    if (provider != nullptr && provider->getId() == td_api::PaymentProviderOther::ID) {
      const auto* other = static_cast<const td_api::PaymentProviderOther*>(provider);
      auto opening = openPaymentAddress(view, QString::fromStdString(other->url));
      const bool opened = co_await opening;
      co_return opened ? kPending : kFailed;
    }
    if (isStillShown(view)) showToast(view, stringsOf(view).t(u"payment_card_unsupported"));
    co_return kFailed;
  }
  auto choosing = chooseCard(view, regular->savedCredentials);
  const std::optional<QString> card = co_await choosing;
  if (!card || !isStillShown(view)) co_return kCancelled;

  auto unlocking = ensureTemporaryPassword(view, account);
  const bool unlocked = co_await unlocking;
  // This also covers a prompt left empty and a closed client, as ensureTemporaryPassword returns
  // false for them all.
  if (!unlocked || !isStillShown(view)) co_return kCancelled;

  // Items and shipping are added with a second overflow check: 5000 and 300 give 5300. The amount
  // only appears in the confirmation and is not passed to sendPaymentForm, but an overflow still
  // stops the payment before anything is sent.
  const std::optional<std::int64_t> items = priceTotal(bill.priceParts);
  std::int64_t amount = 0;
  if (!items || __builtin_add_overflow(*items, shippingTotal, &amount)) {
    amountsDoNotAddUp(view);
    co_return kFailed;
  }
  const Strings strings = stringsOf(view);
  ConfirmOptions confirmation;
  confirmation.message =
      strings.t(u"payment_card_confirm", {{QStringLiteral("amount"), formatInvoiceAmount(amount, currency)},
                                          {QStringLiteral("card"), cardTitle(regular->savedCredentials, *card)}});
  confirmation.confirmLabel = strings.t(u"pay");
  // The dialog's title stays empty when the form carries no product information.
  const QString title = form->productInfo ? QString::fromStdString(form->productInfo->title) : QString();
  auto confirming = confirm(view, title, confirmation);
  const bool go = co_await confirming;
  // The last point at which leaving sends no payment.
  if (!go || !isStillShown(view)) co_return kCancelled;

  const std::int64_t formId = form->id;
  const std::string credentialsId = card->toStdString();
  // The lambda refers to variables of this coroutine, which stay alive because the task is awaited
  // right below.
  auto paying = sendShown(view, [&] {
    return PaymentActions::sendPaymentForm(*account, invoice, formId, orderInfoId, shippingOptionId, credentialsId);
  });
  const auto [result, refusal] = co_await paying;
  if (refusal != Refusal::None || result == nullptr || !isStillShown(view)) co_return kFailed;
  const td_api::PaymentResult& paid = *result;
  // Tested before success, so a result with a verification address is pending whatever its success
  // flag says.
  if (!paid.verificationUrl.empty()) {
    // The payment may already be under way: whether or not the page opens, it is pending.
    auto opening = openPaymentAddress(view, QString::fromStdString(paid.verificationUrl));
    co_await opening;
    co_return kPending;
  }
  if (!paid.success) co_return kFailed;
  showToast(view, strings.t(u"payment_done"));
  co_return kPaid;
}

}  // namespace norvel
