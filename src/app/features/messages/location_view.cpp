/*
 * Paints a map point, and a live location built on top of it, straight into a bubble without
 * widgets. The constructors settle texts and size once; paint() and tap() then work from those
 * values and the box they are given. LiveLocationView holds a LocationView and hands it both
 * painting and taps, adding a stop button below it when the share can be ended from here. The map
 * picture comes from MediaHost, which may have nothing yet; a tinted area is painted until it
 * does.
 */
#include "app/features/messages/location_view.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/measure_formats.h"
#include "app/core/network_links.h"
#include "app/features/links/link_opener.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/file_view.h"
#include "app/features/messages/media_host.h"
#include "app/state/session/live_location.h"
#include "app/widgets/icons.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kPin = 20;
constexpr double kLocationViewGap = 8;
constexpr double kLocationViewTitleSize = 14.5;
constexpr double kSubtitleSize = 12.5;

// Fixed notation with five decimals, so 2.35 becomes "2.35000".
QString coordinate(double value) { return QString::number(value, 'f', 5); }

}  // namespace

LocationView::LocationView(double latitude, double longitude, std::optional<QString> title,
                           std::optional<QString> subtitle, bool outgoing, const Strings& strings, double maxWidth,
                           const Theme& theme)
    : latitude_(latitude), longitude_(longitude), outgoing_(outgoing) {
  // Never wider than kWidth and never below 1: a maxWidth of 300 gives 240, 180 gives 180, 0 gives
  // 1.
  width_ = std::min(kWidth, std::max(1.0, maxWidth));
  map_ = QRectF(0, 0, width_, kMapHeight);
  // Trimming just tests for blank text; a title with other characters is shown as given, spaces
  // included.
  title_ = title && !title->trimmed().isEmpty() ? *title : strings.t(u"location");
  subtitle_ = subtitle && !subtitle->trimmed().isEmpty()
                  ? *subtitle
                  : coordinate(latitude) + QStringLiteral(", ") + coordinate(longitude);
  const QFontMetricsF t(theme.font(kLocationViewTitleSize, 600));
  const QFontMetricsF s(theme.font(kSubtitleSize));
  // The text block is at least as tall as the pin. With a title 17 high and a subtitle 15 high it
  // is 17 + 2 + 15 = 34, and the view 140 + 8 + 34 + 2 = 184.
  const double text = std::max(kPin, std::ceil(t.height() + 2 + s.height()));
  size_ = QSizeF(width_, kMapHeight + kLocationViewGap + text + 2);
}

void LocationView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  const BubbleInk ink = BubbleInk::of(theme, outgoing_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF map = map_.translated(box.topLeft());
  QPainterPath clip;
  clip.addRoundedRect(map, kMapRadius, kMapRadius);
  // A second save, so that the rounded clip ends with the map; the pin and the texts below would
  // otherwise be cut away.
  p.save();
  p.setClipPath(clip, Qt::IntersectClip);
  // The tint lies under the picture and is what shows while there is no path or the image is not
  // decoded.
  QColor fill = ink.hint;
  fill.setAlphaF(0.18);
  p.fillRect(map, fill);
  if (host != nullptr) {
    const QString path =
        host->mapPicture(latitude_, longitude_, static_cast<int>(kWidth), static_cast<int>(kMapHeight), kZoom);
    if (!path.isEmpty()) {
      const double dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
      // Decoded in device pixels: a 240 x 140 map on a screen of ratio 2 asks for 480 x 280.
      const QImage image = host->picture(path, (map.size() * dpr).toSize());
      if (!image.isNull()) drawFitted(p, image, map, ImageFit::Cover, true);
    }
  }
  p.restore();
  const double top = map.bottom() + kLocationViewGap;
  const QFont titleFont = theme.font(kLocationViewTitleSize, 600);
  const QFont subtitleFont = theme.font(kSubtitleSize);
  const QFontMetricsF t(titleFont);
  const QFontMetricsF s(subtitleFont);
  // Centred on the title's line, not on both lines, and lowered by one: with a title 18 high the
  // offset is (18 - 20) / 2 + 1 = 0.
  paintContentGlyph(p, content_glyph::kPlace, QRectF(map.left(), top + (t.height() - kPin) / 2 + 1, kPin, kPin),
                    ink.accent);
  const double left = map.left() + kPin + 6;
  const double room = std::max(1.0, map.right() - left);
  p.setFont(titleFont);
  p.setPen(ink.text);
  p.drawText(QRectF(left, top, room, t.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             t.elidedText(title_, Qt::ElideRight, room));
  p.setFont(subtitleFont);
  p.setPen(ink.hint);
  p.drawText(QRectF(left, top + t.height() + 2, room, s.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s.elidedText(subtitle_, Qt::ElideRight, room));
  p.restore();
}

// The whole view acts as one target, so the position is ignored, and the tap counts as handled
// even when there is no page to open.
bool LocationView::tap(QPointF, const QRectF&, MediaHost&, QWidget* context) const {
  const QUrl page = mapPageUrl(latitude_, longitude_);
  if (!page.isEmpty()) openOutsideFrom(context, page);
  return true;
}

QString liveLocationLeft(const Strings& strings, std::int64_t seconds) {
  return strings.t(u"live_location_left", {{QStringLiteral("time"), formatTimeLeft(seconds, strings.languageCode())}});
}

// A time left of zero or less means ended. Passing no subtitle then makes LocationView fall back
// to the coordinates.
LiveLocationView::LiveLocationView(std::shared_ptr<const td_api::Message> message, double latitude, double longitude,
                                   std::int64_t secondsLeft, const Strings& strings, double maxWidth,
                                   const Theme& theme)
    : message_(message),
      live_(secondsLeft > 0),
      location_(latitude, longitude, strings.t(secondsLeft > 0 ? u"live_location" : u"live_location_ended"),
                secondsLeft > 0 ? std::optional<QString>(liveLocationLeft(strings, secondsLeft)) : std::nullopt,
                message != nullptr && message->isOutgoing, strings, maxWidth, theme) {
  // stoppable_ implies a non-null outgoing message, which is why tap() may dereference message_
  // without asking again.
  stoppable_ = live_ && message_ != nullptr && message_->isOutgoing &&
               LiveLocationService::instance().isSharing(message_->chatId, message_->id);
  stopText_ = strings.t(u"stop_sharing");
  size_ = location_.size();
  if (stoppable_) size_.setHeight(size_.height() + kStopHeight);
}

QRectF LiveLocationView::stopRect() const {
  if (!stoppable_) return {};
  return {0, location_.size().height(), size_.width(), kStopHeight};
}

void LiveLocationView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  location_.paint(p, box, host, theme);
  if (!stoppable_) return;
  // The button exists just for outgoing messages, so the ink is always the outgoing one.
  const BubbleInk ink = BubbleInk::of(theme, true);
  const QRectF button = stopRect().translated(box.topLeft());
  const QFont font = theme.font(14, 600);
  const QFontMetricsF metrics(font);
  const double glyph = 20;
  const double gap = 6;
  // The glyph, gap and text are centred as one group. In a button 240 wide a text of 80 makes a
  // group of 106 starting at 120 - 53 = 67; a text longer than 214 is cut to fit.
  const double text = std::min(metrics.horizontalAdvance(stopText_), button.width() - glyph - gap);
  const double left = button.center().x() - (glyph + gap + text) / 2;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  paintIcon(p, Icon::Stop, QRectF(left, button.center().y() - glyph / 2, glyph, glyph), ink.accent);
  p.setFont(font);
  p.setPen(ink.accent);
  // The extra pixel keeps a text that fits exactly from being elided through rounding.
  p.drawText(QRectF(left + glyph + gap, button.top(), text + 1, button.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             metrics.elidedText(stopText_, Qt::ElideRight, text + 1));
  p.restore();
}

bool LiveLocationView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  // Checked before the map, because LocationView::tap accepts a tap at any position.
  if (stoppable_ && stopRect().translated(box.topLeft()).contains(at)) {
    if (std::shared_ptr<TelegramAccount> account = FileView::accountOf(host, "live location")) {
      // The lambda captures nothing and takes its values as parameters: those are copied into the
      // coroutine's frame, while captures would die with the temporary lambda at the first
      // suspension. The account pointer there also keeps the account alive until the stop is done.
      spawn([](std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
               std::int64_t messageId) -> QCoro::Task<void> {
        auto stopping = LiveLocationService::instance().stop(*account, chatId, messageId);
        co_await stopping;
      }(std::move(account), message_->chatId, message_->id),
            "stop a live location");
    }
    // Handled even without an account, so a tap on the button does not open the map page.
    return true;
  }
  return location_.tap(at, box, host, context);
}

}  // namespace norvel
