#pragma once

#include "app/features/messages/media_view.h"
#include "app/features/messages/sticker_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// The price of a purchase offer as the card words it: stars with " ⭐", TON with formatTon.
QString offerPriceText(const td_api::GiftResalePrice* price);

// The view of a message offering to buy an upgraded gift: the gift's model sticker (80 px, played
// once), what is offered for which gift, then "decline" and "accept" while a received offer is
// pending, else its state in the hint colour.
// A decision is sent once: the buttons take no tap while it runs (across rebuilds of the bubble),
// and only TDLib's answer decides; a failure shows its error and leaves the buttons. A painted
// value like every media view; UI thread.
class GiftPurchaseOfferCard final : public MediaView {
 public:
  GiftPurchaseOfferCard(std::shared_ptr<const td_api::Message> message,
                        std::shared_ptr<const td_api::MessageUpgradedGiftPurchaseOffer> offer, double maxWidth,
                        const MediaContext& context, const Theme& theme);

  static constexpr double kPicture = 80;

  const QString& text() const { return text_; }
  // The model's sticker; null when the gift has none.
  const StickerView* picture() const { return picture_.get(); }
  // The state line shown instead of the buttons; empty while they show.
  const QString& status() const { return status_; }
  bool hasButtons() const { return status_.isEmpty(); }
  QRectF declineRect() const { return decline_; }
  QRectF acceptRect() const { return accept_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

  // Whether a decision on the offer of message `messageId` is on its way.
  static bool isDeciding(std::int64_t messageId);

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::unique_ptr<StickerView> picture_;
  QString text_;
  QString status_;
  QString declineText_;
  QString acceptText_;
  double textTop_ = 0;
  double textHeight_ = 0;
  QRectF decline_;
  QRectF accept_;
};

// Sends the decision on the offer of message `messageId`; nothing while one is on its way.
QCoro::Task<void> decideGiftPurchaseOffer(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                          std::int64_t messageId, bool accept);

// Puts the view of purchase offers (GiftPurchaseOfferCard) into the bubbles' table of content
// views.
void addGiftOfferViews(ContentViews& views);

}  // namespace norvel
