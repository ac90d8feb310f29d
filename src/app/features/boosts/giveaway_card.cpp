/*
 * Shows a giveaway message as a card in the chat and opens a dialog with the giveaway's state. The
 * constructor prepares the texts and measures them once; paint() and tap() then work from the
 * stored heights and the stored details area, both shifted to where the card sits. A tap on that
 * area starts showGiveawayDetails(), which asks TDLib for the current state and turns it into text
 * with giveawayStateText(). addGiveawayViews() ties the card to its message content type.
 */
#include "app/features/boosts/giveaway_card.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/boosts/boost_rules.h"
#include "app/features/messages/message_media.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace norvel {

namespace {

constexpr double kGiveawayCardTitleSize = 16;
constexpr double kBodySize = 15;
constexpr double kDateSize = 13;
constexpr double kGiveawayCardGap = 6;
constexpr double kButtonHeight = 36;
constexpr double kMinWidth = 200;
// Shared by measuring and painting: with different flags the lines could break differently and no
// longer fit the measured heights.
constexpr int kWrap = Qt::AlignHCenter | Qt::TextWordWrap;

// The height of 10,000 is just ample room, so that only `width` decides where the text wraps.
double wrappedHeight(const QFont& font, const QString& text, double width) {
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10'000), kWrap, text).height();
}

}  // namespace

// Needs a non-null `giveaway`, which it reads at once; the factory in addGiveawayViews() sees to
// that. The fonts measured here have to match those set in paint().
GiveawayCard::GiveawayCard(std::shared_ptr<const td_api::Message> message,
                           std::shared_ptr<const td_api::MessageGiveaway> giveaway, double maxWidth,
                           const MediaContext& context, const Theme& theme)
    : message_(std::move(message)), giveaway_(std::move(giveaway)) {
  const Strings& strings = context.strings;
  title_ = strings.t(u"giveaway");
  summary_ =
      strings.t(u"giveaway_summary", {{QStringLiteral("n"), QString::number(giveaway_->winnerCount)},
                                      {QStringLiteral("prize"), giveawayPrizeText(giveaway_->prize.get(), strings)}});
  SystemClock clock;
  const std::int64_t drawn = giveaway_->parameters ? giveaway_->parameters->winnersSelectionDate : 0;
  date_ = strings.t(u"giveaway_date", {{QStringLiteral("date"), formatChatTime(drawn, strings.languageCode(), clock)}});
  detailsText_ = strings.t(u"details");
  // Never narrower than 200: a maxWidth of 320 is kept, one of 150 becomes 200.
  const double width = std::max(kMinWidth, maxWidth);
  titleHeight_ = wrappedHeight(theme.font(kGiveawayCardTitleSize, 700), title_, width);
  summaryHeight_ = wrappedHeight(theme.font(kBodySize), summary_, width);
  dateHeight_ = wrappedHeight(theme.font(kDateSize), date_, width);
  // Sums the three texts, each followed by a gap. Heights of 20, 40 and 16 give 20 + 6 + 40 + 6 +
  // 16 + 6 = 94, so the details area starts at 94 and the card is 94 + 36 = 130 high.
  const double top =
      titleHeight_ + kGiveawayCardGap + summaryHeight_ + kGiveawayCardGap + dateHeight_ + kGiveawayCardGap;
  details_ = QRectF(0, top, width, kButtonHeight);
  size_ = QSizeF(width, top + kButtonHeight);
}

// Walks down the card with the same heights and gaps the constructor added up. Those heights hold
// for the width in size_, so `box` should have that width.
void GiveawayCard::paint(QPainter& painter, const QRectF& box, MediaHost*, const Theme& theme) const {
  painter.save();
  const double width = box.width();
  double y = box.top();
  painter.setPen(theme.text);
  painter.setFont(theme.font(kGiveawayCardTitleSize, 700));
  painter.drawText(QRectF(box.left(), y, width, titleHeight_), kWrap, title_);
  y += titleHeight_ + kGiveawayCardGap;
  painter.setFont(theme.font(kBodySize));
  painter.drawText(QRectF(box.left(), y, width, summaryHeight_), kWrap, summary_);
  y += summaryHeight_ + kGiveawayCardGap;
  painter.setPen(theme.hint);
  painter.setFont(theme.font(kDateSize));
  painter.drawText(QRectF(box.left(), y, width, dateHeight_), kWrap, date_);
  painter.setPen(theme.accent);
  painter.setFont(theme.font(kBodySize, 600));
  painter.drawText(details_.translated(box.topLeft()), Qt::AlignCenter | Qt::TextSingleLine, detailsText_);
  painter.restore();
}

// details_ is relative to the card's corner: with its top at 94 and `box` at (10, 300), the tap
// area starts at y 394 and ends at 430. A tap elsewhere returns false; one on the area returns
// true even when there is no scope to open the dialog from.
bool GiveawayCard::tap(QPointF at, const QRectF& box, MediaHost&, QWidget* context) const {
  if (!details_.translated(box.topLeft()).contains(at) || context == nullptr || !message_) return false;
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return true;
  // May be null; showGiveawayDetails() then ends without a request.
  std::shared_ptr<TelegramAccount> account = readyAccountOf(scope->container());
  spawn(showGiveawayDetails(context, std::move(account), message_->chatId, message_->id), "giveaway details");
  return true;
}

// The order of the checks matters: a refund outranks a win, and won stars outrank a gift code, so
// wonStarCount 500 gives "500 ⭐" as the prize. Someone who did not win sees the number of winners.
// Info of another type gives an empty text.
QString giveawayStateText(const td_api::GiveawayInfo& info, const Strings& strings) {
  if (const auto* done = td_api::as<td_api::GiveawayInfoCompleted>(&info)) {
    if (done->wasRefunded) return strings.t(u"giveaway_refunded");
    if (done->isWinner) {
      const QString prize = done->wonStarCount > 0 ? QString::number(done->wonStarCount) + QStringLiteral(" \u2B50")
                                                   : QString::fromStdString(done->giftCode);
      return strings.t(u"giveaway_won", {{QStringLiteral("prize"), prize}});
    }
    return strings.t(u"giveaway_done", {{QStringLiteral("n"), QString::number(done->winnerCount)}});
  }
  if (const auto* ongoing = td_api::as<td_api::GiveawayInfoOngoing>(&info)) {
    return strings.t(ongoing->isEnded ? u"giveaway_choosing" : u"giveaway_ongoing");
  }
  return {};
}

QCoro::Task<void> showGiveawayDetails(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                      std::int64_t messageId) {
  QPointer<QWidget> from(context);
  if (!account) co_return;
  auto asking = guard(context, [&] { return account->send(td_api::GetGiveawayInfo(chatId, messageId)); });
  const auto info = co_await asking;
  // `context` is a raw pointer that may have died during the request, so the guarded copy is
  // checked before it is used again.
  if (!info || !*info || !isStillShown(from)) co_return;
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, strings.t(u"giveaway"), giveawayStateText(**info, strings));
  card->setObjectName(QStringLiteral("giveaway_details"));
  // The button's handler holds the card weakly, so it does nothing once the card is gone.
  QPointer<QWidget> shown(card);
  card->addButton(strings.t(u"ok"), [shown] {
    if (shown) Navigator::close(shown, std::any(true));
  });
  auto showing = showDialog<bool>(context, card);
  co_await showing;
}

void addGiveawayViews(ContentViews& views) {
  views.add(td_api::MessageGiveaway::ID,
            [](const std::shared_ptr<const td_api::Message>& message, double maxWidth, const MediaContext& context,
               const Theme& theme) -> std::unique_ptr<MediaView> {
              // Shares ownership of the content with the card. A null message or content of
              // another type yields no view, and the constructor is not reached.
              auto giveaway = message ? td_api::as<td_api::MessageGiveaway>(message->content) : nullptr;
              if (!giveaway) return nullptr;
              return std::make_unique<GiveawayCard>(message, std::move(giveaway), maxWidth, context, theme);
            });
}

}  // namespace norvel
