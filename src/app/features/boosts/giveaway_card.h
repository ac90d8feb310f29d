#pragma once

#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// The view of a giveaway message inside a bubble: the title, how many win what, when the
// winners are drawn, and a "details" button that asks the network for the giveaway's state for
// the account. A painted value like every media view; keeps nothing between taps. UI thread.
class GiveawayCard final : public MediaView {
 public:
  GiveawayCard(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::MessageGiveaway> giveaway,
               double maxWidth, const MediaContext& context, const Theme& theme);

  const QString& summary() const { return summary_; }
  const QString& date() const { return date_; }
  // Where the "details" button sits, in the view's own coordinates.
  QRectF detailsRect() const { return details_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::MessageGiveaway> giveaway_;
  QString title_;
  QString summary_;
  QString date_;
  QString detailsText_;
  double titleHeight_ = 0;
  double summaryHeight_ = 0;
  double dateHeight_ = 0;
  QRectF details_;
};

// The state of the giveaway of a message for the account, in words: refunded, won (the stars or
// the gift code), done with its winners, or still choosing or running.
QString giveawayStateText(const td_api::GiveawayInfo& info, const Strings& strings);

// Asks for the giveaway's state and shows it in a dialog titled "giveaway" while `context` is
// still shown; a failure shows its error.
QCoro::Task<void> showGiveawayDetails(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                      std::int64_t messageId);

// Puts the view of giveaway messages (GiveawayCard) into the bubbles' table of content views.
void addGiveawayViews(ContentViews& views);

}  // namespace norvel
