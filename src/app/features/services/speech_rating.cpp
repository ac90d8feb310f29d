/*
 * Sends a thumbs-up or thumbs-down for recognised speech and draws the row that offers it. The
 * phase ties the two together: rate() starts only from Open, and paint() draws from the phase it
 * is handed. hitAt() and paint() use the same two rectangles, so a button is hit where it is
 * drawn. hitAt() does not know the phase; rate() turns away a tap that comes at the wrong time.
 */
#include "app/features/services/speech_rating.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPointer>

namespace norvel {

namespace {

constexpr double kButton = 24;
constexpr double kIcon = 16;
constexpr double kTextSize = 12;
// The icon font's thumbs.
constexpr Icon kThumbUpGlyph = Icon::ThumbUp;
constexpr Icon kThumbDownGlyph = Icon::ThumbDown;

QRectF goodRect(const QRectF& box) { return {box.left(), box.top(), kButton, kButton}; }
// With the box's left edge at 10, the first button covers 10 to 34 and this one 38 to 62.
QRectF badRect(const QRectF& box) { return {box.left() + kButton + 4, box.top(), kButton, kButton}; }

}  // namespace

QCoro::Task<void> SpeechRating::rate(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                     std::int64_t messageId, bool good, std::function<void()> changed) {
  if (phase_ != Phase::Open || !account) co_return;
  QPointer<SpeechRating> self(this);
  // Set before the request is awaited, so a second tap meanwhile fails the test above and sends
  // nothing.
  phase_ = Phase::Sending;
  if (changed) changed();
  Phase next = Phase::Rated;
  try {
    auto sending = account->send(td_api::RateSpeechRecognition(chatId, messageId, good));
    co_await sending;
  } catch (const TdException& error) {
    debugLog("speech rating not sent: " + error.toString());
    next = Phase::Open;
  }
  // The object may have been deleted during the wait; then the callback is not run either.
  if (self.isNull()) co_return;
  self->phase_ = next;
  if (changed) changed();
}

SpeechRatingRow::Hit SpeechRatingRow::hitAt(QPointF at, const QRectF& box) {
  if (goodRect(box).contains(at)) return Hit::Good;
  if (badRect(box).contains(at)) return Hit::Bad;
  return Hit::None;
}

void SpeechRatingRow::paint(QPainter& p, const QRectF& box, SpeechRating::Phase phase, const QString& ratedText,
                            const QColor& ink, const Theme& theme) {
  p.save();
  if (phase == SpeechRating::Phase::Rated) {
    p.setFont(theme.font(kTextSize));
    p.setPen(theme.hint);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ratedText);
  } else {
    QColor colour = ink;
    // Replaces the ink's own alpha, it does not multiply it.
    if (phase == SpeechRating::Phase::Sending) colour.setAlphaF(0.38);
    p.setFont(iconFont(kIcon));
    p.setPen(colour);
    // (24 - 16) / 2 = 4 on each side leaves a 16 by 16 square for the glyph.
    const double inset = (kButton - kIcon) / 2;
    p.drawText(goodRect(box).adjusted(inset, inset, -inset, -inset), Qt::AlignCenter, iconText(kThumbUpGlyph));
    p.drawText(badRect(box).adjusted(inset, inset, -inset, -inset), Qt::AlignCenter, iconText(kThumbDownGlyph));
  }
  p.restore();
}

}  // namespace norvel
