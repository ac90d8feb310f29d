/*
 * Draws an offer to buy an upgraded gift as a card in a message bubble and sends the user's yes or
 * no to it. The constructor works out the texts and the button rectangles once, relative to the
 * card's top left corner; paint and tap only shift them to the box they are given. An empty
 * status_ is what makes both treat the offer as open for a decision. A tap starts
 * decideGiftPurchaseOffer, and the message ids held by deciding() tie a running request to
 * whichever card shows that message.
 */
#include "app/features/gifts/gift_purchase_offer_card.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/messages/message_media.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <set>

namespace norvel {

namespace {

constexpr double kBodySize = 15;
constexpr double kButtonHeight = 36;
constexpr double kGiftPurchaseOfferCardGap = 8;
// As wide as a card of its few lines reads well; never wider than the bubble allows.
constexpr double kMaxWidth = 320;
// formatTon is given nanos, a billion to one TON: an offer of 250 cents becomes 2'500'000'000,
// which is 2.5 TON.
constexpr std::int64_t kNanosPerCent = 10'000'000;

// Kept outside the cards, because a rebuilt bubble has a new card for the same message and that
// card must still see the running request. The set has no lock, so it belongs to the UI thread.
std::set<std::int64_t>& deciding() {
  static std::set<std::int64_t> ids;
  return ids;
}

}  // namespace

QString offerPriceText(const td_api::GiftResalePrice* price) {
  if (const auto* star = td_api::as<td_api::GiftResalePriceStar>(price)) {
    return QString::number(star->starCount) + QStringLiteral(" \u2B50");
  }
  if (const auto* gram = td_api::as<td_api::GiftResalePriceGram>(price))
    return formatTon(gram->gramCentCount * kNanosPerCent);
  // Any other kind of price gives an empty text.
  return {};
}

GiftPurchaseOfferCard::GiftPurchaseOfferCard(std::shared_ptr<const td_api::Message> message,
                                             std::shared_ptr<const td_api::MessageUpgradedGiftPurchaseOffer> offer,
                                             double maxWidth, const MediaContext& context, const Theme& theme)
    : message_(std::move(message)) {
  // The parameter message was moved into message_ above, so the body must read message_ only.
  const Strings& strings = context.strings;
  const QString gift = offer->gift ? QString::fromStdString(offer->gift->title) + QStringLiteral(" #") +
                                         QString::number(offer->gift->number)
                                   : QString();
  text_ = strings.t(u"gift_offer_for",
                    {{QStringLiteral("gift"), gift}, {QStringLiteral("price"), offerPriceText(offer->price.get())}});
  // An accepted or rejected offer is worded alike for both sides, so isOutgoing is asked last. A
  // received offer still open leaves status_ empty, which turns the buttons on.
  const td_api::GiftPurchaseOfferState* state = offer->state.get();
  if (td_api::as<td_api::GiftPurchaseOfferStateAccepted>(state) != nullptr) {
    status_ = strings.t(u"gift_offer_accepted");
  } else if (td_api::as<td_api::GiftPurchaseOfferStateRejected>(state) != nullptr) {
    status_ = strings.t(u"gift_offer_rejected");
  } else if (message_->isOutgoing) {
    status_ = strings.t(u"gift_offer_pending");
  }
  declineText_ = strings.t(u"decline");
  acceptText_ = strings.t(u"accept");
  // A maxWidth of 250 gives a card 250 wide with two buttons of 125, 500 is cut to 320, and 0 or
  // less sets no limit and also gives 320.
  const double width = maxWidth > 0 ? std::min(kMaxWidth, maxWidth) : kMaxWidth;
  if (offer->gift && offer->gift->model && offer->gift->model->sticker) {
    picture_ = std::make_unique<StickerView>(message_->id, offer->gift->model->sticker, kPicture, false, false);
  }
  // With a picture the text starts at 80 + 8 = 88; a text 20 high then puts the buttons at 88 + 20
  // + 8 = 116 and makes the card 152 high. Without a picture the same text gives 28 and 64.
  textTop_ = picture_ ? kPicture + kGiftPurchaseOfferCardGap : 0;
  // Measured with the same font and flags that paint draws with; if they differed, the text could
  // wrap into more lines than were reserved for it. The 10'000 only leaves height to wrap into.
  textHeight_ = QFontMetricsF(theme.font(kBodySize))
                    .boundingRect(QRectF(0, 0, width, 10'000), Qt::AlignHCenter | Qt::TextWordWrap, text_)
                    .height();
  const double row = textTop_ + textHeight_ + kGiftPurchaseOfferCardGap;
  decline_ = QRectF(0, row, width / 2, kButtonHeight);
  accept_ = QRectF(width / 2, row, width / 2, kButtonHeight);
  size_ = QSizeF(width, row + kButtonHeight);
}

bool GiftPurchaseOfferCard::isDeciding(std::int64_t messageId) { return deciding().contains(messageId); }

void GiftPurchaseOfferCard::paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (picture_) {
    picture_->paint(painter, QRectF(box.center().x() - kPicture / 2, box.top(), kPicture, kPicture), host, theme);
  }
  painter.save();
  painter.setFont(theme.font(kBodySize));
  painter.setPen(theme.text);
  painter.drawText(QRectF(box.left(), box.top() + textTop_, box.width(), textHeight_),
                   Qt::AlignHCenter | Qt::TextWordWrap, text_);
  if (hasButtons()) {
    // Asked at each paint and not stored, since the request begins and ends outside the card.
    const bool busy = isDeciding(message_->id);
    painter.setFont(theme.font(kBodySize, 600));
    painter.setPen(busy ? theme.hint : theme.accent);
    painter.drawText(decline_.translated(box.topLeft()), Qt::AlignCenter | Qt::TextSingleLine, declineText_);
    painter.drawText(accept_.translated(box.topLeft()), Qt::AlignCenter | Qt::TextSingleLine, acceptText_);
  } else {
    painter.setPen(theme.hint);
    painter.drawText(decline_.united(accept_).translated(box.topLeft()), Qt::AlignCenter | Qt::TextSingleLine, status_);
  }
  painter.restore();
}

// Gives true for a hit on either button, even when nothing is sent: while a decision runs,
// decideGiftPurchaseOffer turns the second call away by itself.
bool GiftPurchaseOfferCard::tap(QPointF at, const QRectF& box, MediaHost&, QWidget* context) const {
  if (!hasButtons() || context == nullptr) return false;
  const bool accept = accept_.translated(box.topLeft()).contains(at);
  if (!accept && !decline_.translated(box.topLeft()).contains(at)) return false;
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return true;
  spawn(decideGiftPurchaseOffer(context, readyAccountOf(scope->container()), message_->id, accept), "gift offer");
  return true;
}

QCoro::Task<void> decideGiftPurchaseOffer(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                          std::int64_t messageId, bool accept) {
  // The account is checked first, so a call without one leaves no id behind. For an id already in
  // the set insert reports false, and that call ends before release exists, so it cannot clear the
  // mark of the request still running.
  if (!account || !deciding().insert(messageId).second) co_return;
  // Erases the id however the coroutine ends: after an answer, after an error or when it is
  // destroyed while waiting. An id left behind would block later decisions on that message.
  struct Release {
    std::int64_t id;
    ~Release() { deciding().erase(id); }
  } release{messageId};
  auto sending = guard(context, [&] { return account->send(td_api::ProcessGiftPurchaseOffer(messageId, accept)); });
  co_await sending;
  // The message's new state comes as an update of its content, which builds the card again.
}

void addGiftOfferViews(ContentViews& views) {
  views.add(td_api::MessageUpgradedGiftPurchaseOffer::ID,
            [](const std::shared_ptr<const td_api::Message>& message, double maxWidth, const MediaContext& context,
               const Theme& theme) -> std::unique_ptr<MediaView> {
              // No message, or content of another type, gives no view.
              auto offer = message ? td_api::as<td_api::MessageUpgradedGiftPurchaseOffer>(message->content) : nullptr;
              if (!offer) return nullptr;
              return std::make_unique<GiftPurchaseOfferCard>(message, std::move(offer), maxWidth, context, theme);
            });
}

}  // namespace norvel
