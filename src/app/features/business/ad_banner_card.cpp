/*
 * Draws an ad as a banner in layers: a black base, the picture or video, and an overlay with the
 * gradient and the text. The lower layers let the mouse through, so the card alone handles
 * presses. setActive() on the card passes to the looping video, which claims the shared live
 * player and returns it when made inactive. The player answers through callbacks, and the still
 * preview covers the video until a first frame is there.
 */
#include "app/features/business/ad_banner_card.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/video_player.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace norvel {

namespace {

// The gradient and the two lines of the card, above its picture.
class BannerOverlay final : public QWidget {
 public:
  BannerOverlay(const Ad& ad, QWidget* parent) : QWidget(parent), title_(ad.title), text_(ad.text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    // Clear for the top 35 percent, then darker down to 87 percent black. On a card 200 high the
    // shade starts at 70.
    shade.setColorAt(0.35, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, qRound(255 * 0.87)));
    p.fillRect(rect(), shade);
    const Theme& theme = themeOf(this);
    const QFont titleFont = theme.font(17, QFont::Bold);
    const QFont textFont = theme.font(13.5);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF textMetrics(textFont);
    const double width = this->width() - 32.0;
    // The lines are placed from the bottom up. With a height of 200 and two text lines of 18 each,
    // `bottom` goes from 186 to 150, then to 148 for the gap, and the title ends there. Without
    // text the title ends at 186.
    double bottom = height() - 14.0;
    if (!text_.isEmpty()) {
      // At most two lines, the second cut with an ellipsis.
      QTextLayoutLines lines = twoLines(text_, textFont, width);
      const double lineHeight = textMetrics.height();
      bottom -= lineHeight * static_cast<double>(lines.size());
      p.setFont(textFont);
      QColor colour = Qt::white;
      colour.setAlphaF(0.88);
      p.setPen(colour);
      double y = bottom;
      for (const QString& line : lines) {
        p.drawText(QRectF(16, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
      }
      bottom -= 2;
    }
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(16, bottom - titleMetrics.height(), width, titleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(title_, Qt::ElideRight, width));
  }

 private:
  using QTextLayoutLines = QStringList;
  // Fills the first line word by word and puts all remaining words on the second, cut to the
  // width. Line breaks in the text count as spaces.
  static QStringList twoLines(const QString& text, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    QString first;
    int i = 0;
    for (; i < words.size(); ++i) {
      const QString candidate = first.isEmpty() ? words[i] : first + u' ' + words[i];
      // The first word is taken even when it is too wide, so the line is never left empty; the
      // ellipsis below then shortens it.
      if (metrics.horizontalAdvance(candidate) > width && !first.isEmpty()) break;
      first = candidate;
    }
    QStringList lines{metrics.elidedText(first, Qt::ElideRight, width)};
    if (i < words.size()) lines.append(metrics.elidedText(words.mid(i).join(u' '), Qt::ElideRight, width));
    return lines;
  }

  QString title_;
  QString text_;
};

}  // namespace

bool isPlayableAdVideo(const Ad& ad, const QString& baseUrl) {
  return ad.isVideo && !youtubeId(ad.mediaUrl).has_value() && isLoadableMedia(ad.mediaUrl, baseUrl);
}

// ---- the looping video ----------------------------------------------------------------------

AdLoopingVideo::AdLoopingVideo(const QString& mediaUrl, const QString& baseUrl, QWidget* parent)
    : QWidget(parent),
      address_(resolveMediaUrl(mediaUrl.trimmed(), baseUrl)),
      preview_(new AdMediaPreview(mediaUrl, true, this)) {
  setObjectName(QStringLiteral("looping_video"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

AdLoopingVideo::~AdLoopingVideo() { LivePlayerSlot::instance().release(this); }

void AdLoopingVideo::setActive(bool active) {
  // Repeated calls with the same state must not claim or release the player again.
  if (active == active_) return;
  active_ = active;
  if (!active) {
    LivePlayerSlot::instance().release(this);
    player_ = nullptr;
    preview_->show();
    update();
    return;
  }
  // A failure is final for this widget: later activations keep the still preview. active_ is
  // already set, so a later call with false still takes the normal way out.
  if (failed_) return;
  // The callbacks hold a guarded pointer, so one that arrives after the widget is destroyed does
  // nothing to it.
  QPointer<AdLoopingVideo> self(this);
  LivePlayerSlot::Claim claim;
  claim.path = address_;
  claim.ready = [self](LocalVideoPlayer& player) {
    if (!self) return;
    // Muted before it plays, so no sound is heard at the start.
    player.setVolume(0);
    player.setLooping(true);
    player.play();
    self->player_ = &player;
    QObject::connect(&player, &LocalVideoPlayer::frameChanged, self, [self] {
      // The player is shared and may go on sending frames after this widget gave it up; player_ is
      // null then and they are ignored.
      if (!self || !self->player_) return;
      // The preview goes only once there is a frame to draw, so no empty picture shows in between.
      if (!self->player_->currentFrame().isNull()) self->preview_->hide();
      self->update();
    });
  };
  // Logs before testing the widget, so the error is recorded even when the widget is gone.
  claim.failed = [self](const QString& error) {
    debugLog("ad video failed: " + error.toStdString());
    if (!self) return;
    self->failed_ = true;
    self->player_ = nullptr;
    self->preview_->show();
    self->update();
  };
  // Losing the player to another view does not set failed_, so the next activation may claim it
  // again.
  claim.lost = [self] {
    if (!self) return;
    self->player_ = nullptr;
    self->preview_->show();
    self->update();
  };
  LivePlayerSlot::instance().claim(this, std::move(claim));
}

void AdLoopingVideo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  preview_->setGeometry(rect());
}

void AdLoopingVideo::paintEvent(QPaintEvent*) {
  if (!player_) return;
  const QImage frame = player_->currentFrame();
  if (frame.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF source = frame.size();
  // The larger ratio fills the widget and crops what sticks out. A frame of 800 by 600 in a widget
  // of 400 by 200 gives a scale of 0.5, so the middle 800 by 400 is drawn, starting 100 below the
  // frame's top.
  const double scale = std::max(width() / source.width(), height() / source.height());
  const QSizeF shown(width() / scale, height() / scale);
  p.drawImage(QRectF(rect()), frame,
              QRectF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
                     shown.height()));
}

// ---- the card -------------------------------------------------------------------------------

AdBannerCard::AdBannerCard(const Ad& ad, bool videoAllowed, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), ad_(ad), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("ad_banner_card"));
  const QString base = parent ? serverBaseOf(parent) : apiBaseUrl();
  if (videoAllowed && isPlayableAdVideo(ad, base)) {
    video_ = new AdLoopingVideo(ad.mediaUrl, base, this);
    background_ = video_;
  } else {
    background_ = new AdMediaPreview(ad.mediaUrl, ad.isVideo, this);
  }
  // The card takes every press: a tap on the picture is a tap on the card.
  background_->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (QWidget* child : background_->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Made after the background, since later children lie above earlier ones.
  overlay_ = new BannerOverlay(ad, this);
  if (onTap_) setCursor(Qt::PointingHandCursor);
}

void AdBannerCard::setActive(bool active) {
  if (video_) video_->setActive(active);
}

void AdBannerCard::tap() {
  if (onTap_) catchAll("ad banner", onTap_);
}

void AdBannerCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void AdBannerCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
  overlay_->setGeometry(rect());
}

void AdBannerCard::mousePressEvent(QMouseEvent* event) {
  pressed_ = onTap_ && event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void AdBannerCard::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  // Cleared before the tap runs, so one press gives at most one tap. A release outside the card,
  // or after cancelPress(), gives none.
  pressed_ = false;
  if (wasPressed && rect().contains(event->position().toPoint())) tap();
  QWidget::mouseReleaseEvent(event);
}

void AdBannerCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  update();
}

void AdBannerCard::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  pressed_ = false;
  update();
}

}  // namespace norvel
