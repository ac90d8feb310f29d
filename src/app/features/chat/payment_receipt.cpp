/*
 * Fetches the receipt of a payment message and shows it in a bottom sheet. The sheet is built once
 * from the answer: product title and description, total, seller and date, with a transaction row
 * only for payments in stars. Payments in a currency have their amount summed from the parts of
 * the invoice, and that one sum feeds both the total's text and the hint below it. Nothing is
 * shown when the request fails or the view goes away while waiting.
 */
#include "app/features/chat/payment_receipt.h"

#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/usd_hint.h"
#include "app/features/messages/message_media.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {

// Null parts are skipped and an empty list gives 0. Negative parts lower the sum: 1000, null and
// -200 give 800.
std::int64_t sumOf(const std::vector<std::shared_ptr<const LabeledPricePart>>& parts) {
  std::int64_t sum = 0;
  for (const auto& part : parts) {
    if (part) sum += part->amount;
  }
  return sum;
}

// One dense row of the sheet: the label at the start, the value at the end.
QWidget* receiptRow(const char* name, const QString& label, QLabel* value, const Theme& theme, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(name));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 6, 16, 6);
  line->setSpacing(16);
  auto* title = new Label(label, row);
  title->setObjectName(QStringLiteral("label"));
  title->setFont(theme.font(theme.typography.bodyMedium));
  setInk(title, Ink::Secondary);
  line->addWidget(title, 0, Qt::AlignTop);
  // The value label comes without a parent and belongs to the row from here on. The caller sets
  // its font beforehand; ink, alignment and wrapping are set here for all rows alike.
  value->setParent(row);
  value->setObjectName(QStringLiteral("value"));
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setWordWrap(true);
  value->setTextFormat(Qt::PlainText);
  setInk(value, Ink::Text);
  // The value takes all the spare width, so a long one wraps there while the label keeps its own
  // size.
  line->addWidget(value, 1);
  return row;
}

}  // namespace

// Stars are shown as a plain count with the star sign, since receiptCharge() gives none for them.
// A receipt that is neither in stars nor has an invoice gives an empty text.
QString receiptTotal(const PaymentReceipt& receipt) {
  if (const auto* stars = td_api::as<PaymentReceiptTypeStars>(receipt.type.get())) {
    return QString::number(stars->starCount) + QStringLiteral(" \u2B50");
  }
  if (const std::optional<ReceiptCharge> charge = receiptCharge(receipt)) {
    return formatInvoiceAmount(charge->amount, charge->currency);
  }
  return {};
}

// None for a payment in stars or a receipt without an invoice, so callers must check before using
// the amount.
std::optional<ReceiptCharge> receiptCharge(const PaymentReceipt& receipt) {
  const auto* regular = td_api::as<PaymentReceiptTypeRegular>(receipt.type.get());
  if (regular == nullptr || !regular->invoice) return std::nullopt;
  // A tip of 200, price parts of 1000 and 150 and a shipping option of 500 make 1850; without a
  // shipping option it is 1350.
  std::int64_t amount = regular->tipAmount + sumOf(regular->invoice->priceParts);
  // What the user paid for shipping is part of the charge too.
  if (regular->shippingOption) amount += sumOf(regular->shippingOption->priceParts);
  return ReceiptCharge{amount, QString::fromStdString(regular->invoice->currency)};
}

QCoro::Task<void> showPaymentReceipt(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const Message> message) {
  QPointer<QWidget> view(context);
  if (!account || !message) co_return;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  // The ids are copied out above and the view is held by a pointer that clears itself, as the
  // context may be destroyed before the answer comes.
  auto asking = guard(view, [&] { return account->send(GetPaymentReceipt(chatId, messageId)); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  // A reference into the answer, which stays alive in the coroutine until the sheet has closed.
  const PaymentReceipt& receipt = **answer;
  const Strings strings = stringsOf(view);
  const Theme& theme = themeOf(view);
  AppScope* scope = AppScope::of(view);
  auto* sheet = new ScrollSheet(QStringLiteral("payment_receipt"));
  QWidget* body = sheet->body();
  const ProductInfo* product = receipt.productInfo.get();
  // Without product information the title label is still added, with an empty text; the
  // description is left out when it is missing or empty.
  auto* title = new Label(product ? QString::fromStdString(product->title) : QString(), body);
  title->setObjectName(QStringLiteral("product_title"));
  title->setWordWrap(true);
  title->setTextFormat(Qt::PlainText);
  title->setContentsMargins(16, 0, 16, 4);
  QFont bold = theme.font(theme.typography.titleMedium);
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  setInk(title, Ink::Title);
  sheet->addWidget(title);
  if (product && product->description && !product->description->text.empty()) {
    auto* description = new Label(QString::fromStdString(product->description->text), body);
    description->setObjectName(QStringLiteral("product_description"));
    description->setWordWrap(true);
    description->setTextFormat(Qt::PlainText);
    description->setContentsMargins(16, 0, 16, 8);
    description->setFont(theme.font(theme.typography.bodyMedium));
    setInk(description, Ink::Secondary);
    sheet->addWidget(description);
  }
  auto* total = new Label(receiptTotal(receipt));
  QFont totalFont = theme.font(theme.typography.bodyLarge);
  totalFont.setWeight(QFont::Bold);
  total->setFont(totalFont);
  sheet->addWidget(receiptRow("receipt_total", strings.t(u"receipt_total"), total, theme, body));
  // The hint takes the amount and currency as values, not the formatted total. It appears only for
  // a charge in a currency, and only when the view has a scope to take the container from.
  if (const std::optional<ReceiptCharge> charge = receiptCharge(receipt); charge && scope != nullptr) {
    auto* hint = new UsdHint(scope->container(), charge->amount, charge->currency, body);
    hint->setContentsMargins(16, 0, 16, 6);
    sheet->addWidget(hint);
  }
  auto* seller = new Label(QString::fromStdString(account->userName(UserId(receipt.sellerBotUserId))));
  seller->setFont(theme.font(theme.typography.bodyMedium));
  sheet->addWidget(receiptRow("receipt_seller", strings.t(u"receipt_seller"), seller, theme, body));
  auto* date = new Label(formatChatTime(receipt.date, strings.languageCode(), account->clock()));
  date->setFont(theme.font(theme.typography.bodyMedium));
  sheet->addWidget(receiptRow("date", strings.t(u"date"), date, theme, body));
  // Only payments in stars get this row; its id is taken from the stars type of the receipt.
  if (const auto* stars = td_api::as<PaymentReceiptTypeStars>(receipt.type.get())) {
    auto* transaction = new Label(QString::fromStdString(stars->transactionId));
    transaction->setFont(theme.font(theme.typography.bodySmall));
    // The id can be selected with mouse or keyboard so that the user can copy it; the other rows
    // do not set this.
    transaction->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    transaction->setCursor(Qt::IBeamCursor);
    sheet->addWidget(receiptRow("receipt_transaction", strings.t(u"receipt_transaction"), transaction, theme, body));
  }
  auto showing = showBottomSheet<bool>(view, sheet);
  // Waits until the sheet closes, but its answer is not used: the receipt is only for reading.
  co_await showing;
}

}  // namespace norvel
