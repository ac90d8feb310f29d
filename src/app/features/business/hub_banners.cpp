/*
 * Shows one region's active ads as a row of pages that turn by timer, arrow key or drag, with a
 * single promotional card when there are none. A watcher follows the region and its ads and hands
 * each list to apply, which resets the page count and drops the old page widgets. Timer, keys and
 * drag release all go through showPage, which sets current_ and moves the fractional offset_, at
 * once or by animation. placePages then creates, deletes and positions page widgets from those two
 * values, so they must be up to date before it runs.
 */
#include "app/features/business/hub_banners.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/business/ad_banner_card.h"
#include "app/features/business/business_destinations.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/hub_region.h"
#include "app/features/links/link_router.h"
#include "app/routes/hub.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace norvel {

namespace {

// Height of the row of marks under the pages; heightForWidth reserves it and paintEvent centres
// the marks in it, both only from two pages on.
constexpr int kMarksHeight = 18;
constexpr int kTurnMs = 450;
constexpr double kRadius = 22;
// A drag this far (in pixels) is a swipe, not a tap.
constexpr double kDragStart = 8;

// The promotional card: the gradient, two translucent circles, the big icon at the right, and
// the title, the text and the "banner_more" label at the left.
class PromoCard final : public QWidget {
 public:
  PromoCard(const Promo& promo, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), promo_(promo), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("promo_card"));
    setCursor(Qt::PointingHandCursor);
  }
  void tap() {
    if (onTap_) catchAll("promo card", onTap_);
  }
  // The pager's event filter swallows the release that ends a drag, so without this call the card
  // would keep its press after a swipe.
  void cancelPress() { pressed_ = false; }

 protected:
  // Pressing another button while the left one is down clears the flag, so the left release that
  // follows is no tap.
  void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool was = pressed_;
    pressed_ = false;
    // A release outside the card drops the tap, so a press can be abandoned by moving away.
    if (was && rect().contains(event->position().toPoint())) tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, promo_.from);
    fill.setColorAt(1, promo_.to);
    p.fillRect(box, fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 36));
    const double h = box.height();
    p.drawEllipse(QPointF(box.right() - h * 0.15, box.top() + h * 0.05), h * 0.55, h * 0.55);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawEllipse(QPointF(box.right() - h * 0.05, box.bottom() + h * 0.1), h * 0.42, h * 0.42);
    // The icon takes 46 % of the height up to 84 pixels: a card 150 high gets 69, and the cap is
    // reached at about 183.
    const double iconSide = std::min(h * 0.46, 84.0);
    const QRectF iconBox(box.right() - iconSide - h * 0.16, box.center().y() - iconSide / 2, iconSide, iconSide);
    paintGlyph(p, promo_.glyph, iconBox, Qt::white);

    const Theme& theme = themeOf(this);
    const Strings strings = stringsOf(this);
    const double left = 20;
    // The text column ends 12 pixels before the icon. On a card of 360 by 150 the icon starts at
    // 267, which leaves 267 - 20 - 12 = 235.
    const double width = iconBox.left() - left - 12;
    const QFont titleFont = theme.font(18, QFont::Bold);
    const QFont textFont = theme.font(13.5);
    const QFont moreFont = theme.font(12.5, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF textMetrics(textFont);
    const QFontMetricsF moreMetrics(moreFont);
    const QString title = titleMetrics.elidedText(strings.t(promo_.titleKey), Qt::ElideRight, width);
    const QString text = strings.t(promo_.textKey);
    // Two lines at most for the text.
    const QRectF textBound = textMetrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, text);
    // The 1000 in the measurement above is only room to wrap in; the height used is that of the
    // wrapped text or of two lines, whichever is less.
    const double textHeight = std::min(textBound.height(), textMetrics.height() * 2);
    const QString more = strings.t(u"banner_more");
    const double moreHeight = moreMetrics.height() + 8;
    // Title, text and label are stacked with gaps of 4 and 10, and the whole block is centred
    // vertically, so a one-line text moves the title down.
    const double total = titleMetrics.height() + 4 + textHeight + 10 + moreHeight;
    double y = box.center().y() - total / 2;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += titleMetrics.height() + 4;
    p.setFont(textFont);
    // The clip must cover the text alone; without the restore below, the label under it would be
    // clipped away.
    p.save();
    p.setClipRect(QRectF(left, y, width, textHeight));
    QString shown = text;
    // The spare pixel keeps a small difference between the two height measures from counting as a
    // third line.
    if (textBound.height() > textHeight + 1) {
      // Cut the text so that its second line ends with an ellipsis.
      while (shown.size() > 1 &&
             textMetrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, shown + QChar(0x2026)).height() >
                 textHeight + 1) {
        shown.chop(1);
      }
      // Trimming after the cut removes a space left before the ellipsis; it can only shorten the
      // measured text, so the text still fits.
      shown = shown.trimmed() + QChar(0x2026);
    }
    p.drawText(QRectF(left, y, width, textHeight), Qt::AlignLeft | Qt::TextWordWrap, shown);
    p.restore();
    y += textHeight + 10;
    const double moreWidth = moreMetrics.horizontalAdvance(more) + 24;
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawRoundedRect(QRectF(left, y, moreWidth, moreHeight), moreHeight / 2, moreHeight / 2);
    p.setFont(moreFont);
    p.drawText(QRectF(left, y, moreWidth, moreHeight), Qt::AlignCenter, more);
  }

 private:
  Promo promo_;
  std::function<void()> onTap_;
  bool pressed_ = false;
};

// Pages are held as plain widgets, so the concrete card is found by cast; a null page matches
// neither and nothing happens.
void cancelPressOf(QWidget* page) {
  if (auto* card = dynamic_cast<AdBannerCard*>(page)) card->cancelPress();
  if (auto* promo = dynamic_cast<PromoCard*>(page)) promo->cancelPress();
}

}  // namespace

// Compares size, order and the six fields below; a change in any other field of an ad leaves two
// lists equal.
bool ActiveAds::operator==(const ActiveAds& other) const {
  if (ads.size() != other.ads.size()) return false;
  for (std::size_t i = 0; i < ads.size(); ++i) {
    const Ad& a = ads[i];
    const Ad& b = other.ads[i];
    if (a.id != b.id || a.title != b.title || a.text != b.text || a.isVideo != b.isVideo || a.mediaUrl != b.mediaUrl ||
        a.linkUrl != b.linkUrl)
      return false;
  }
  return true;
}

const Family<QString, AsyncProvider<ActiveAds>> activeAdsProvider("activeAdsProvider",
                                                                  [](const QString& region) {
                                                                    // The region is copied because the outer reference
                                                                    // need not outlive the call. The coroutine reads
                                                                    // that copy through the lambda object, which must
                                                                    // therefore stay alive until the task ends.
                                                                    return [region](Ref ref) -> QCoro::Task<ActiveAds> {
                                                                      const std::shared_ptr<VelqApi> api =
                                                                          ref.watch(velqApiProvider);
                                                                      // Declared outside the try so that a failure of the
                                                                      // server leaves it empty and still gives a value,
                                                                      // which the pager shows as the promotional card.
                                                                      // Other exceptions pass on to the provider.
                                                                      ActiveAds out;
                                                                      try {
                                                                        auto loading = api->activeAds(region);
                                                                        out.ads = co_await loading;
                                                                      } catch (const ApiException& e) {
                                                                        debugLog("active ads unavailable: " +
                                                                                 e.text().toStdString());
                                                                      }
                                                                      co_return out;
                                                                    };
                                                                  },
                                                                  {.autoDispose = true});

const Promo& adPromo() {
  static const Promo promo{u"banner_ad_title", u"banner_ad_text", Icon::Campaign, QColor::fromRgba(0xFFFF8A3Du),
                           QColor::fromRgba(0xFFFF4D7Au)};
  return promo;
}

// An ad without a link is ordinary and does nothing, without a log line. A link that passes
// isWebLink is opened by a task started here, as this plain function cannot await it.
void openAdLink(QWidget* from, const Ad& ad) {
  const QString link = ad.linkUrl.trimmed();
  if (link.isEmpty()) return;
  if (!isWebLink(link)) {
    // A banner is the server's text: a file:, javascript: or tg: address in it opens nothing.
    debugLog("ad link refused: not a web address");
    return;
  }
  spawn(openLink(from, link), "ad link");
}

HubBanners::HubBanners(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), viewport_(new QWidget(this)), animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("hub_banners"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  viewport_->setObjectName(QStringLiteral("banner_pages"));
  animation_->setDuration(kTurnMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& value) { setOffset(value.toDouble()); });
  // The last value arrives while the animation still counts as running, when placePages keeps
  // every ad card inactive. This extra pass after the end makes the current card active.
  QObject::connect(animation_, &QVariantAnimation::finished, this, [this] { placePages(); });
  try {
    clock_ = container_.read(clockProvider);
  } catch (...) {
    // Without a clock scheduleTurn does nothing: the pages no longer turn by themselves, but keys
    // and drags still work.
    clock_ = nullptr;
  }
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const QString region = w.watch(hubRegionProvider);
    const AsyncValue<ActiveAds> ads = w.watch(activeAdsProvider(region));
    // A reload of the same region with neither a value nor an error yet matches neither branch, so
    // the banners in view stay.
    if (ads.hasValue()) {
      apply(region, ads.value().ads);
    } else if (region != region_ || ads.hasError()) {
      // No list yet for a new region (or a failed load): the promotional card.
      apply(region, {});
    }
  });
  scheduleTurn();
}

// The timer and the animation call back into this object, so both are stopped before its members
// are destroyed.
HubBanners::~HubBanners() {
  timer_.reset();
  animation_->stop();
}

void HubBanners::apply(const QString& region, std::vector<Ad> ads) {
  const QString key = QStringLiteral("banners-") + region + u'-' + QString::number(ads.size());
  region_ = region;
  ads_ = std::move(ads);
  // An empty list still makes one page, the promotional card; three ads make three pages.
  pageCount_ = static_cast<int>(ads_.size()) + (ads_.empty() ? 1 : 0);
  // When five ads shrink to two, a current page of 3 goes back to 0, while a current page of 1 is
  // kept.
  if (current_ >= pageCount_) current_ = 0;
  if (key != key_) {
    // A new paged view: the pages of the old one go.
    key_ = key;
    ++viewsMade_;
    // Stopped before offset_ is set, or its next step would overwrite the offset and run on to a
    // page that may no longer exist.
    animation_->stop();
    for (auto& [index, page] : pages_) delete page;
    pages_.clear();
    offset_ = current_;
  } else {
    // The same number of ads: their contents may still have changed.
    for (auto& [index, page] : pages_) delete page;
    pages_.clear();
  }
  placePages();
  // The height depends on whether there are marks, so going from one page to two must make the
  // layout ask again.
  updateGeometry();
  update();
}

QWidget* HubBanners::makePage(int index) {
  QWidget* page = nullptr;
  if (index < static_cast<int>(ads_.size())) {
    // The tap handler keeps its own copy of the ad, as apply may replace ads_ while the page
    // lives.
    const Ad ad = ads_[static_cast<std::size_t>(index)];
    page = new AdBannerCard(
        ad, true, [this, ad] { openAdLink(this, ad); }, viewport_);
  } else {
    page = new PromoCard(
        adPromo(), [this] { spawn(open(this, routes::hub::Business{}), "promo card"); }, viewport_);
  }
  // The filter lets the pager see the page's mouse events first, which is how a drag that begins
  // on a card turns pages.
  page->installEventFilter(this);
  // A child added to a parent already on screen stays hidden until it is shown.
  page->show();
  return page;
}

void HubBanners::placePages() {
  const QRect area = pagerRect();
  viewport_->setGeometry(area);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, area.width(), area.height()), kRadius, kRadius);
  // The pages are child widgets that paint their full rectangles, so the rounded corners are cut
  // out by a mask on their parent.
  viewport_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
  // The pages in sight and the current page's neighbours exist; the rest are let go.
  const bool moving = animation_->state() == QAbstractAnimation::Running || dragging_;
  // Both the target and the place now in sight count. Turning from page 1 to 2 of five at offset
  // 1.4 keeps pages 1 to 3; wrapping from 4 to 0 at offset 3.6 keeps 0 to 4, since the turn slides
  // past all of them.
  const int low = std::max(0, std::min(current_ - 1, static_cast<int>(std::floor(offset_))));
  const int high = std::min(pageCount_ - 1, std::max(current_ + 1, static_cast<int>(std::ceil(offset_))));
  for (auto it = pages_.begin(); it != pages_.end();) {
    const bool inSight = std::abs(it->first - offset_) < 1.0;
    if (it->first < low || it->first > high || (!moving && !inSight && std::abs(it->first - current_) > 1)) {
      delete it->second;
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = low; i <= high; ++i) {
    if (pages_.count(i) == 0) pages_[i] = makePage(i);
  }
  for (auto& [index, page] : pages_) {
    // At offset 1.25 and a width of 400, page 1 stands at -100 and page 2 at 300.
    page->setGeometry(qRound((index - offset_) * area.width()), 0, area.width(), area.height());
    if (auto* card = dynamic_cast<AdBannerCard*>(page)) card->setActive(!moving && index == current_);
  }
}

void HubBanners::setOffset(double offset) {
  offset_ = offset;
  placePages();
}

void HubBanners::showPage(int index, bool animated) {
  if (pageCount_ < 1) return;
  index = std::clamp(index, 0, pageCount_ - 1);
  // The target becomes current before anything moves, so the marks and the range in placePages
  // follow it from the start of the turn.
  current_ = index;
  update();
  if (!animated || !isVisible()) {
    animation_->stop();
    setOffset(index);
    return;
  }
  animation_->stop();
  // Starts from the present offset rather than a whole page, so a turn that interrupts another, or
  // follows a drag, goes on without a jump.
  animation_->setStartValue(offset_);
  animation_->setEndValue(static_cast<double>(index));
  animation_->start();
}

void HubBanners::turn() {
  if (pageCount_ < 2 || pages_.empty()) return;
  // After the last page comes the first: with three pages, page 2 leads to 0, and the animation
  // slides back over page 1.
  showPage((current_ + 1) % pageCount_);
}

// Each shot arms the next one. A drag in progress skips the turn but not the rearming, and turning
// by hand does not restart the wait.
void HubBanners::scheduleTurn() {
  if (clock_ == nullptr) return;
  timer_ = clock_->singleShot(kTurn, this, [this] {
    if (!dragging_) turn();
    scheduleTurn();
  });
}

std::vector<QWidget*> HubBanners::pageViews() const {
  std::vector<QWidget*> out;
  for (const auto& [index, page] : pages_) out.push_back(page);
  return out;
}

// Null when no widget exists for the current page, so callers must check.
QWidget* HubBanners::currentView() const {
  const auto it = pages_.find(current_);
  return it == pages_.end() ? nullptr : it->second;
}

QRect HubBanners::pagerRect() const {
  const int w = width();
  return QRect(0, 0, w, static_cast<int>(std::round(w / kAspect)));
}

// Must round the page height just as pagerRect does, or the marks would not fit the space left
// below the pages.
int HubBanners::heightForWidth(int width) const {
  return static_cast<int>(std::round(width / kAspect)) + (pageCount_ >= 2 ? kMarksHeight : 0);
}

QSize HubBanners::sizeHint() const { return QSize(360, heightForWidth(360)); }

void HubBanners::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePages();
}

void HubBanners::paintEvent(QPaintEvent*) {
  if (pageCount_ < 2) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const double gap = 6;
  double total = 0;
  // The current mark is 18 wide, the others 6, with gaps of 6: three pages take 42. Forty pages
  // take 486, which in a width of 360 is scaled by 336 / 486, about 0.69.
  for (int i = 0; i < pageCount_; ++i) total += (i == current_ ? 18 : 6) + (i > 0 ? gap : 0);
  // With very many pages the marks are made smaller so that they fit.
  const double scale = total > width() - 24 ? (width() - 24) / total : 1.0;
  double x = (width() - total * scale) / 2;
  // QRect's bottom is its last row, so one more is the first row under the pages; a further 6
  // centres the marks in theirs.
  const double y = pagerRect().bottom() + 1 + (kMarksHeight - 6) / 2.0;
  QColor rest = theme.hint;
  rest.setAlphaF(0.35);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < pageCount_; ++i) {
    const double w = (i == current_ ? 18 : 6) * scale;
    p.setBrush(i == current_ ? theme.accent : rest);
    p.drawRoundedRect(QRectF(x, y, w, 6), 3, 3);
    x += w + gap * scale;
  }
}

// Unlike the timed turn, the keys stop at both ends; an arrow with nowhere to go is passed to the
// base class like any other key.
void HubBanners::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Right && current_ + 1 < pageCount_) {
    showPage(current_ + 1);
    return;
  }
  if (event->key() == Qt::Key_Left && current_ > 0) {
    showPage(current_ - 1);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Follows a drag through the pages' own mouse events. Until the drag starts they still reach the
// card, so a tap works; after that, moves and the release are kept from it.
bool HubBanners::eventFilter(QObject* watched, QEvent* event) {
  auto* page = qobject_cast<QWidget*>(watched);
  if (page == nullptr || page->parentWidget() != viewport_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        // Global coordinates are needed because the page moves under the pointer during the drag,
        // which would shift its local ones.
        dragFrom_ = mouse->globalPosition();
        dragOffset_ = offset_;
        dragging_ = false;
        animation_->stop();
      }
      break;
    }
    case QEvent::MouseMove: {
      // Without a left press on a page there is no starting point, so plain pointer moves are left
      // alone.
      if (!dragFrom_ || viewport_->width() <= 0) break;
      const double dx = static_cast<QMouseEvent*>(event)->globalPosition().x() - dragFrom_->x();
      // A single page never starts a drag, so however far the pointer moves, the press stays with
      // the card.
      if (!dragging_ && std::abs(dx) > kDragStart && pageCount_ > 1) {
        dragging_ = true;
        cancelPressOf(page);
      }
      if (dragging_) {
        // With a width of 400, dragging 100 to the left from page 1 gives 1 + 100 / 400 = 1.25.
        // The clamp stops the first and last pages from being pulled past the edge.
        setOffset(std::clamp(dragOffset_ - dx / viewport_->width(), 0.0, static_cast<double>(pageCount_ - 1)));
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      const bool wasDragging = dragging_;
      // Cleared before showPage, since placePages treats a drag as movement and would leave the ad
      // card inactive.
      dragging_ = false;
      dragFrom_.reset();
      if (wasDragging) {
        // A fifth of the width is enough to turn the page.
        const double moved = offset_ - dragOffset_;
        // Rounded because the press may have caught a turn midway: 1.6 counts as page 2. From page
        // 1, an end at 1.25 goes on to 2 and one at 1.15 slides back; showPage clamps the result.
        int target = static_cast<int>(std::round(dragOffset_));
        if (moved > 0.2) target += 1;
        if (moved < -0.2) target -= 1;
        showPage(target);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace norvel
