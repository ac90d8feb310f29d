/*
 * Measures and draws an invoice inside a message bubble and starts its payment on a tap. The
 * constructor does all the layout: a running y goes from the photo down to the button, and each
 * part's place is stored relative to the view's top left. paint and tap shift those places by the
 * box they are given. An empty rectangle or text stands for a part that is not shown, and a
 * message without an invoice makes both calls do nothing.
 */
#include "app/features/messages/invoice_view.h"

#include "app/core/async/task_helpers.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/photo_view.h"
#include "app/routes/payments.h"
#include "app/state/actions/payment_actions.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kInvoiceTitleSize = 15.5;
constexpr double kInvoiceDescriptionSize = 14;
constexpr double kAmountSize = 15;
constexpr double kTestSize = 12;
constexpr double kButtonSize = 14;
constexpr double kInvoiceButtonHeight = 36;
constexpr double kInvoiceGap = 8;
constexpr int kPhotoTarget = 600;
constexpr int kDescriptionLines = 8;

}  // namespace

// Only an inline keyboard is searched, and a null button in it is passed over. One Buy button in
// any row is enough to answer false, so the bubble never shows two ways to pay.
bool InvoiceView::offersPay(const td_api::Message& message) {
  const auto* invoice = td_api::as<td_api::MessageInvoice>(message.content.get());
  if (invoice == nullptr || invoice->receiptMessageId != 0) return false;
  if (const auto* keyboard = td_api::as<td_api::ReplyMarkupInlineKeyboard>(message.replyMarkup.get())) {
    for (const auto& row : keyboard->rows) {
      for (const auto& button : row) {
        if (button != nullptr && td_api::as<td_api::InlineKeyboardButtonTypeBuy>(button->type.get()) != nullptr)
          return false;
      }
    }
  }
  return true;
}

// invoice_ points into the content of message_, so the shared pointer must be stored first and
// kept as long as the view. Copies of the view share the same message, which keeps their pointer
// valid too.
InvoiceView::InvoiceView(std::shared_ptr<const td_api::Message> message, double maxWidth, const MediaContext& context,
                         const Theme& theme)
    : message_(std::move(message)) {
  invoice_ = message_ != nullptr ? td_api::as<td_api::MessageInvoice>(message_->content.get()) : nullptr;
  if (invoice_ == nullptr) return;
  // Between 1 and 260: a maxWidth of 400 gives 260, 200 stays 200, and 0 becomes 1 so that the
  // texts have a width to wrap in.
  width_ = std::min(kWidth, std::max(1.0, maxWidth));
  double y = 0;
  const td_api::ProductInfo* product = invoice_->productInfo.get();
  if (product != nullptr && product->photo != nullptr) photoSize_ = bestPhotoSize(*product->photo, kPhotoTarget);
  // Space is reserved only when a size was found. The height stays 160 even if the view is
  // narrower than 260, and the title then starts at 160 + 8 = 168 instead of 0.
  if (photoSize_ != nullptr) {
    photo_ = QRectF(0, 0, width_, kPhotoHeight);
    y = kPhotoHeight + kInvoiceGap;
  }
  titleTop_ = y;
  title_ = WrappedText::of(product != nullptr ? QString::fromStdString(product->title) : QString(),
                           theme.font(kInvoiceTitleSize, 600), width_);
  y += title_.height();
  const QString description = product != nullptr ? plainText(product->description.get()) : QString();
  // A description of blanks only is skipped with its gap of 2. Its lines then stay empty, which is
  // what paint checks before drawing.
  if (!description.trimmed().isEmpty()) {
    y += 2;
    descriptionTop_ = y;
    description_ = WrappedText::of(description, theme.font(kInvoiceDescriptionSize), width_, kDescriptionLines);
    y += description_.height();
  }
  y += kInvoiceGap / 2;
  amount_ = formatInvoiceAmount(invoice_->totalAmount, QString::fromStdString(invoice_->currency));
  if (invoice_->isTest) test_ = context.strings.t(u"test_invoice");
  // Must be the font paint uses for the amount, since the row's height is taken from it.
  const QFontMetricsF amount(theme.font(kAmountSize, 700));
  amountRow_ = QRectF(0, y, width_, std::ceil(amount.height()));
  y += amountRow_.height();
  // message_ cannot be null here, because a null one has no invoice and returned above. Leaving
  // pay_ empty is what hides the button from both paint and tap.
  if (offersPay(*message_) && context.offers(QString::fromLatin1(routes::payments::PayInvoice::kName))) {
    payText_ = context.strings.t(u"pay");
    y += kInvoiceGap;
    pay_ = QRectF(0, y, width_, kInvoiceButtonHeight);
    y += kInvoiceButtonHeight;
  }
  size_ = QSizeF(width_, std::ceil(y + 2));
}

void InvoiceView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (invoice_ == nullptr) return;
  const BubbleInk ink = BubbleInk::of(theme, message_->isOutgoing);
  const QPointF origin = box.topLeft();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (photoSize_ != nullptr) {
    const QRectF r = photo_.translated(origin);
    QPainterPath clip;
    clip.addRoundedRect(r, kPhotoRadius, kPhotoRadius);
    p.save();
    // Intersecting keeps any clip the caller has set, and the inner save and restore end the
    // rounded clip before the texts are drawn.
    p.setClipPath(clip, Qt::IntersectClip);
    QColor fill = ink.hint;
    fill.setAlphaF(0.18);
    // photoSize_ is set only from a product's photo, so neither productInfo nor its photo needs a
    // null check here.
    paintMediaPicture(p, r, host, {photoSize_->photo, invoice_->productInfo->photo->minithumbnail, true}, message_->id,
                      false, fill);
    p.restore();
  }
  title_.paint(p, origin + QPointF(0, titleTop_), width_, ink.text);
  if (!description_.lines.isEmpty()) description_.paint(p, origin + QPointF(0, descriptionTop_), width_, ink.text);
  const QRectF amountRow = amountRow_.translated(origin);
  const QFont amountFont = theme.font(kAmountSize, 700);
  const QFontMetricsF amount(amountFont);
  p.setFont(amountFont);
  p.setPen(ink.accent);
  const QString shown = amount.elidedText(amount_, Qt::ElideRight, width_);
  p.drawText(amountRow, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  if (!test_.isEmpty()) {
    // The label follows the amount as shown, after any cut, plus two blanks in the amount's font.
    // With a row of 260, an amount of 100 and blanks of 8 it starts at 108 and has 152 left; the
    // clamp below gives 0 when the amount fills the row.
    const double left =
        amountRow.left() + amount.horizontalAdvance(shown) + amount.horizontalAdvance(QStringLiteral("  "));
    const QFont testFont = theme.font(kTestSize);
    p.setFont(testFont);
    p.setPen(ink.hint);
    p.drawText(QRectF(left, amountRow.top(), std::max(0.0, amountRow.right() - left), amountRow.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, test_);
  }
  if (!pay_.isEmpty()) {
    const QRectF b = pay_.translated(origin);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme.secondaryContainer);
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    const QFont buttonFont = theme.font(kButtonSize, 600);
    p.setFont(buttonFont);
    p.setPen(theme.scheme.onSecondaryContainer);
    // While its payment flow runs the button says so, and a tap joins that flow.
    const bool busy = host != nullptr && PaymentFlows::running(host->account().get(), message_->chatId, message_->id);
    // The 16 leaves 8 free at each end of the centred label.
    p.drawText(b, Qt::AlignCenter | Qt::TextSingleLine,
               busy ? QStringLiteral("\u2026")
                    : QFontMetricsF(buttonFont).elidedText(payText_, Qt::ElideRight, b.width() - 16));
  }
  p.restore();
}

// The point and the box share one coordinate system, so subtracting the box's corner gives the
// view's own coordinates. Only a point on the button returns true. The route carries just the two
// ids, and the task goes to spawn because this method cannot await it.
bool InvoiceView::tap(QPointF at, const QRectF& box, MediaHost&, QWidget* context) const {
  if (invoice_ == nullptr || pay_.isEmpty() || !pay_.contains(at - box.topLeft())) return false;
  spawn(open(context, routes::payments::PayInvoice{ChatId(message_->chatId), MessageId(message_->id)}), "pay an invoice");
  return true;
}

}  // namespace norvel
