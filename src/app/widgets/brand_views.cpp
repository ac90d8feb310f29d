#include "app/widgets/brand_views.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace norvel {

namespace {

const QColor kBlack = QColor::fromRgba(0xFF000000);

QSvgRenderer& logoDrawing() {
  static QSvgRenderer drawing(QStringLiteral(":/norvel/widgets/norvel_logo.svg"));
  return drawing;
}

// A soft shadow under a shape, as a blurred drop shadow would give.
void paintSoftShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double dy, double blur) {
  p.save();
  p.setPen(Qt::NoPen);
  const int steps = 8;
  for (int i = steps; i >= 1; --i) {
    const double spread = blur / 2.0 * i / steps;
    QColor c = color;
    c.setAlphaF(color.alphaF() / steps);
    p.setBrush(c);
    QPainterPathStroker stroker;
    stroker.setWidth(spread * 2);
    QPainterPath grown = shape.united(stroker.createStroke(shape));
    p.drawPath(grown.translated(0, dy));
  }
  p.restore();
}

}  // namespace

void paintBrandLogo(QPainter& painter, const QRectF& box) {
  const double side = std::min(box.width(), box.height());
  const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  logoDrawing().render(&painter, square);
}

namespace {

// The sizes desktops ask a window icon in.
constexpr int kLogoIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The logo as an icon engine: a size is drawn the first time it is asked for and kept, so the
// icon costs nothing until a platform reads it (xcb reads every size when it makes the window;
// the offscreen platform and Wayland read none). Other modes than Normal are the style's
// variants of the drawing, as for an icon made of pixmaps. UI thread only.
class BrandLogoIconEngine final : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBrandLogo(*painter, rect);
    painter->restore();
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize square = actualSize(size, mode, state);
    if (square.isEmpty()) return {};
    auto drawn = drawn_.find(square.width());
    if (drawn == drawn_.end()) {
      QPixmap picture(square);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      paint(&p, QRect(QPoint(), square), QIcon::Normal, state);
      p.end();
      drawn = drawn_.emplace(square.width(), std::move(picture)).first;
    }
    if (mode == QIcon::Normal) return drawn->second;
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, drawn->second, &option);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int side : kLogoIconSizes) sizes.append(QSize(side, side));
    return sizes;
  }

  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("norvel.brandLogo"); }
  QIconEngine* clone() const override { return new BrandLogoIconEngine(*this); }

 private:
  std::map<int, QPixmap> drawn_;  // by side
};

}  // namespace

QIcon brandLogoIcon() { return QIcon(new BrandLogoIconEngine); }

QColor brandHeaderInk(const Theme& theme) {
  return theme.isDark() ? QColor(Qt::white) : mixColors(theme.scheme.primary, kBlack, 0.5);
}

BrandBarBackground::BrandBarBackground(QWidget* parent) : QWidget(parent) {}

void BrandBarBackground::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QColor primary = theme.scheme.primary;
  if (theme.isDark()) primary = mixColors(primary, kBlack, 0.55);
  const qreal dpr = devicePixelRatioF();
  if (cache_.size() != size() * dpr || cachedFor_ != primary) {
    cache_ = QPixmap(size() * dpr);
    cache_.setDevicePixelRatio(dpr);
    cache_.fill(Qt::transparent);
    QPainter p(&cache_);
    paintBar(p, size(), brandGradient(primary, QRectF(QPointF(), QSizeF(size()))));
    cachedFor_ = primary;
  }
  QPainter(this).drawPixmap(0, 0, cache_);
}

BrandCornerWave::BrandCornerWave(QWidget* parent, double topInset) : QWidget(parent), topInset_(topInset) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandCornerWave::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCornerWave(p, width(), topInset_, themeOf(this).scheme.primary);
}

BrandTabBar::BrandTabBar(const QString& title, std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent), title_(title) {
  setMinimumHeight(64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  wave_ = new BrandCornerWave(this);
  wave_->lower();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 0, 8, 0);
  auto* back = new BackButton(this);
  back->setVisible(false);
  QObject::connect(back, &QToolButton::clicked, this,
                   [this] { catchAll("tab bar back", [this] { Navigator::close(this); }); });
  back_ = back;
  row->addWidget(back);
  row->addStretch(1);
  for (QWidget* action : actions) row->addWidget(action);
}

void BrandTabBar::setTitle(const QString& title) {
  title_ = title;
  update();
}

bool BrandTabBar::backShown() const { return !back_->isHidden(); }

void BrandTabBar::followPage() {
  // A page can go back when it sits in a route above its navigator's first page.
  const Navigator* navigator = Navigator::of(this);
  const QWidget* home = navigator != nullptr ? navigator->home() : nullptr;
  const bool canPop = home != nullptr && home != this && !home->isAncestorOf(this);
  if (canPop == backShown()) return;
  back_->setVisible(canPop);
  layout()->setContentsMargins(canPop ? 8 : 20, 0, 8, 0);
  update();
}

void BrandTabBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followPage();
}

void BrandTabBar::resizeEvent(QResizeEvent*) { wave_->setGeometry(rect()); }

void BrandTabBar::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.fillRect(rect(), theme.page);
  TextStyle style;
  style.size = 26;
  style.weight = 800;
  style.letterSpacing = -0.3;
  p.setFont(theme.font(style));
  p.setPen(brandHeaderInk(theme));
  const int left = backShown() ? back_->geometry().right() + 8 : 20;
  // Room up to the first action, cut with an ellipsis when the title does not fit.
  int right = width() - 8;
  for (const QObject* child : children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    if (widget == nullptr || widget == back_ || widget == wave_ || widget->isHidden()) continue;
    right = std::min(right, widget->geometry().left() - 8);
  }
  const QRect box(left, 0, std::max(0, right - left), height());
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(title_, Qt::ElideRight, box.width()));
}

BrandWordmark::BrandWordmark(double fontSize, bool plain, QWidget* parent)
    : QWidget(parent), fontSize_(fontSize), plain_(plain) {
  setAttribute(Qt::WA_TranslucentBackground);
}

BrandWordmark::BrandWordmark(double fontSize, QWidget* parent) : QWidget(parent), fontSize_(fontSize) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QFont BrandWordmark::wordFont() const {
  const Theme& theme = themeOf(this);
  TextStyle style;
  style.size = fontSize_;
  style.weight = 800;
  style.letterSpacing = 0.04 * fontSize_;
  return theme.font(style);
}

QSize BrandWordmark::sizeHint() const {
  const QFontMetricsF metrics(wordFont());
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("NORVEL")))) + 2,
               static_cast<int>(std::ceil(fontSize_ * themeOf(this).textScale * 1.05)) + 2);
}

void BrandWordmark::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = wordFont();
  QPainterPath glyphs;
  const QFontMetricsF metrics(font);
  glyphs.addText(QPointF(1, (height() + metrics.ascent() - metrics.descent()) / 2.0), font, QStringLiteral("NORVEL"));
  if (plain_.value_or(theme.isDark())) {
    p.fillPath(glyphs, Qt::white);
    return;
  }
  QLinearGradient ink(0, 0, width(), 0);
  ink.setColorAt(0, mixColors(theme.scheme.primary, kBlack, 0.55));
  ink.setColorAt(1, mixColors(theme.scheme.primary, kBlack, 0.20));
  p.fillPath(glyphs, ink);
}

BrandLogoBadge::BrandLogoBadge(double size, QWidget* parent) : QWidget(parent), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize BrandLogoBadge::sizeHint() const {
  const int s = static_cast<int>(std::ceil(size_));
  return {s + 56, s + 66};
}

void BrandLogoBadge::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc((width() - size_) / 2.0, (height() - size_) / 2.0 - 5, size_, size_);
  QPainterPath circle;
  circle.addEllipse(disc);
  paintSoftShadow(p, circle, withOpacity(theme.scheme.primary, 0.25), 10, 28);
  p.fillPath(circle, brandGold(disc));
  const QRectF inner = disc.adjusted(3, 3, -3, -3);
  QPainterPath white;
  white.addEllipse(inner);
  p.fillPath(white, Qt::white);
  // The square mark inside the white disc, clear of its edge.
  const double side = inner.width() * 0.74;
  paintBrandLogo(p, QRectF(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side));
}

GoldRing::GoldRing(QWidget* child, double ringWidth, QWidget* parent)
    : QWidget(parent), child_(child), ringWidth_(ringWidth) {
  child_->setParent(this);
  const int margin = static_cast<int>(std::ceil(ringWidth_ + 1.5));
  setFixedSize(child_->sizeHint() + QSize(2 * margin, 2 * margin));
}

QSize GoldRing::sizeHint() const {
  const int margin = static_cast<int>(std::ceil(ringWidth_ + 1.5));
  return child_->sizeHint() + QSize(2 * margin, 2 * margin);
}

void GoldRing::resizeEvent(QResizeEvent*) {
  const int margin = static_cast<int>(std::ceil(ringWidth_ + 1.5));
  child_->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
}

void GoldRing::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect());
  const QRectF ring = outer.adjusted(ringWidth_ / 2, ringWidth_ / 2, -ringWidth_ / 2, -ringWidth_ / 2);
  const QRectF disc = outer.adjusted(ringWidth_ + 1.5, ringWidth_ + 1.5, -ringWidth_ - 1.5, -ringWidth_ - 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.scheme.surface);
  p.drawEllipse(disc);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(brandGold(outer)), ringWidth_));
  p.drawEllipse(ring);
}

namespace {

// The alpha planes of the blur: a byte per pixel, as every pass keeps its values in 0..255.
using Plane = std::uint8_t;

// One box pass along rows of `from` into `to`: each value the mean of the 2 * half + 1 values
// around it on its row, the row's ends repeated beyond it.
void boxRows(const Plane* from, Plane* to, int w, int h, int half, const Plane* mean) {
  for (int y = 0; y < h; ++y) {
    const Plane* in = from + static_cast<std::ptrdiff_t>(y) * w;
    Plane* out = to + static_cast<std::ptrdiff_t>(y) * w;
    int sum = 0;
    for (int j = -half; j <= half; ++j) sum += in[j < 0 ? 0 : (j > w - 1 ? w - 1 : j)];
    for (int x = 0; x < w; ++x) {
      out[x] = mean[sum];
      const int add = x + half + 1;
      const int drop = x - half;
      sum += in[add < w ? add : w - 1] - in[drop > 0 ? drop : 0];
    }
  }
}

// The same pass down the columns, row by row (a running sum per column), so that memory is
// read in order. A column's mean is its sum times `reciprocal`, shifted by 32 (see blurAlpha),
// which, unlike a table, the compiler can do for many columns at once.
void boxColumns(const Plane* from, Plane* to, int w, int h, int half, std::uint64_t reciprocal,
                std::vector<std::uint32_t>& sums) {
  sums.assign(static_cast<std::size_t>(w), 0);
  std::uint32_t* sum = sums.data();
  for (int j = -half; j <= half; ++j) {
    const Plane* in = from + static_cast<std::ptrdiff_t>(j < 0 ? 0 : (j > h - 1 ? h - 1 : j)) * w;
    for (int x = 0; x < w; ++x) sum[x] += in[x];
  }
  for (int y = 0; y < h; ++y) {
    Plane* out = to + static_cast<std::ptrdiff_t>(y) * w;
    const int add = y + half + 1;
    const int drop = y - half;
    const Plane* in = from + static_cast<std::ptrdiff_t>(add < h ? add : h - 1) * w;
    const Plane* gone = from + static_cast<std::ptrdiff_t>(drop > 0 ? drop : 0) * w;
    for (int x = 0; x < w; ++x) {
      out[x] = static_cast<Plane>((sum[x] * reciprocal) >> 32);
      sum[x] += in[x] - gone[x];
    }
  }
}

// A run [first, end) of equal lines of a plane (rows or columns), or none (empty).
struct Run {
  int first = 0;
  int end = 0;
};

// The longest run of equal lines among `count`, where `sameAsPrevious(i)` tells line i equals
// line i - 1.
template <typename Same>
Run longestRun(int count, Same sameAsPrevious) {
  Run best;
  int start = 0;
  for (int i = 1; i <= count; ++i) {
    if (i < count && sameAsPrevious(i)) continue;
    if (i - start > best.end - best.first) best = {start, i};
    start = i;
  }
  return best;
}

// The blur's lines a run of equal lines is cut to. Each line the passes make depends only on
// the lines within 3 * half of it, the same way everywhere (the plane's ends kept), so every
// line deeper than that inside a run comes out the same: the passes work on the run cut to
// 2 * keep lines, and the lines cut out are copies of its middle one. A card's straight sides
// are such runs, so the blur works on little more than its corners.
struct Cut {
  Run run;
  int keep = 0;
  int lines = 0;  // lines cut out, 0 when the run is too short

  Cut(Run r, int half) : run(r), keep(3 * half + 1) {
    lines = std::max(0, run.end - run.first - 2 * keep);
  }
  // Where line `i` of the cut plane comes from in the whole one.
  int source(int i) const { return i < run.first + keep ? i : i + lines; }
  // Where line `i` of the whole plane is in the cut one.
  int target(int i) const {
    if (lines == 0 || i < run.first + keep) return i;
    return i >= run.end - keep ? i - lines : run.first + keep - 1;
  }
};

// Blurs the alpha of `image` (premultiplied ARGB) in place: three box passes each way come close
// to a Gaussian of sigma `blur` / 3, which fades out at about `blur`.
void blurAlpha(QImage& image, double blur) {
  const int w = image.width();
  const int h = image.height();
  const int half = std::max(1, static_cast<int>(std::lround(blur / 3.0)));
  // The sum of a box is at most 255 for each of its values: its mean is looked up, not divided.
  const int width = 2 * half + 1;
  // Down the columns the mean is a multiplication: ceil(2^32 / width) gives every quotient of a
  // sum up to 255 * width exactly while 255 * width * width stays under 2^32 (a width up to
  // 4104, a blur of about 6,000 px, far beyond any card); past that the shape is left sharp.
  const std::uint64_t reciprocal = ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(width) - 1) /
                                   static_cast<std::uint64_t>(width);
  if (std::uint64_t{255} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(width) >=
      (std::uint64_t{1} << 32)) {
    return;
  }
  std::vector<Plane> mean(static_cast<std::size_t>(255 * width + 1));
  for (int sum = 0; sum <= 255 * width; ++sum) mean[sum] = static_cast<Plane>(sum / width);

  const std::size_t count = static_cast<std::size_t>(w) * h;
  // Every value of the planes is written before it is read: they are not cleared first.
  const std::unique_ptr<Plane[]> whole(new Plane[count]);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    Plane* out = whole.get() + static_cast<std::ptrdiff_t>(y) * w;
    for (int x = 0; x < w; ++x) out[x] = static_cast<Plane>(qAlpha(line[x]));
  }
  const Plane* in = whole.get();
  const Cut rows(longestRun(h,
                            [&](int y) {
                              return std::memcmp(in + static_cast<std::ptrdiff_t>(y) * w,
                                                 in + static_cast<std::ptrdiff_t>(y - 1) * w,
                                                 static_cast<std::size_t>(w)) == 0;
                            }),
                 half);
  const Cut columns(longestRun(w,
                               [&](int x) {
                                 for (int y = 0; y < h; ++y) {
                                   const Plane* line = in + static_cast<std::ptrdiff_t>(y) * w;
                                   if (line[x] != line[x - 1]) return false;
                                 }
                                 return true;
                               }),
                    half);
  const int cw = w - columns.lines;
  const int ch = h - rows.lines;
  const std::size_t cutCount = static_cast<std::size_t>(cw) * ch;
  const std::unique_ptr<Plane[]> alpha(new Plane[cutCount]);
  const std::unique_ptr<Plane[]> spare(new Plane[cutCount]);
  std::vector<int> fromColumn(static_cast<std::size_t>(cw));
  for (int x = 0; x < cw; ++x) fromColumn[static_cast<std::size_t>(x)] = columns.source(x);
  for (int y = 0; y < ch; ++y) {
    const Plane* from = in + static_cast<std::ptrdiff_t>(rows.source(y)) * w;
    Plane* out = alpha.get() + static_cast<std::ptrdiff_t>(y) * cw;
    for (int x = 0; x < cw; ++x) out[x] = from[fromColumn[static_cast<std::size_t>(x)]];
  }
  std::vector<std::uint32_t> sums;
  for (int round = 0; round < 3; ++round) {
    boxRows(alpha.get(), spare.get(), cw, ch, half, mean.data());
    boxColumns(spare.get(), alpha.get(), cw, ch, half, reciprocal, sums);
  }
  std::vector<int> toColumn(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) toColumn[static_cast<std::size_t>(x)] = columns.target(x);
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const Plane* blurred = alpha.get() + static_cast<std::ptrdiff_t>(rows.target(y)) * cw;
    for (int x = 0; x < w; ++x) out[x] = qRgba(0, 0, 0, blurred[toColumn[static_cast<std::size_t>(x)]]);
  }
}

}  // namespace

CardShadow::CardShadow(QWidget* card, double radius, double blur, QPointF offset)
    : QWidget(card->parentWidget()), card_(card), radius_(radius), blur_(blur), offset_(offset) {
  setObjectName(QStringLiteral("norvel.cardShadow"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  card_->installEventFilter(this);
  follow();
}

bool CardShadow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        follow();
        break;
      default:
        break;
    }
  }
  return false;
}

void CardShadow::follow() {
  const int margin = static_cast<int>(std::ceil(blur_ + std::max(std::abs(offset_.x()), std::abs(offset_.y()))));
  setGeometry(card_->geometry().adjusted(-margin, -margin, margin, margin));
  setVisible(card_->isVisibleTo(parentWidget()));
  stackUnder(card_);
}

QColor CardShadow::colour() const {
  const Theme& theme = themeOf(this);
  return withOpacity(theme.scheme.primary, theme.isDark() ? 0.22 : 0.14);
}

void CardShadow::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  const QColor shade = colour();
  if (cache_.size() != size() * dpr || cachedFor_ != shade) {
    // The card's shape in the shadow's alpha, blurred, then tinted with the colour.
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(dpr, dpr);
      const QRectF shape = QRectF(card_->geometry().translated(-pos())).translated(offset_);
      QPainterPath path;
      path.addRoundedRect(shape, radius_, radius_);
      p.fillPath(path, Qt::black);
    }
    blurAlpha(image, blur_ * dpr);
    {
      QPainter p(&image);
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(image.rect(), shade);
    }
    cache_ = QPixmap::fromImage(std::move(image));
    cache_.setDevicePixelRatio(dpr);
    cachedFor_ = shade;
    ++picturesMade_;
  }
  QPainter(this).drawPixmap(0, 0, cache_);
}

ChatPatternView::ChatPatternView(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatPatternView::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void ChatPatternView::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  if (cache_.size() != size() * dpr || cachedFor_ != color_) {
    cache_ = QPixmap(size() * dpr);
    cache_.setDevicePixelRatio(dpr);
    cache_.fill(Qt::transparent);
    QPainter p(&cache_);
    paintChatPattern(p, size(), color_);
    cachedFor_ = color_;
  }
  QPainter(this).drawPixmap(0, 0, cache_);
}

BrandFab::BrandFab(Icon icon, const QString& tooltip, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setToolTip(plainToolTip(tooltip));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  QObject::connect(this, &QAbstractButton::clicked, this,
                   [action = std::move(action)] { catchAll("compose button", action); });
  rippleAnimation_ = new QVariantAnimation(this);
  rippleAnimation_->setDuration(200);
  rippleAnimation_->setStartValue(0.0);
  rippleAnimation_->setEndValue(1.0);
  QObject::connect(rippleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    ripple_ = v.toDouble();
    update();
  });
  QObject::connect(rippleAnimation_, &QVariantAnimation::finished, this, [this] {
    ripple_ = 0;
    update();
  });
}

void BrandFab::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  if (!isDown()) return;
  rippleAt_ = event->position();
  rippleAnimation_->stop();
  rippleAnimation_->start();
}

bool BrandFab::hitButton(const QPoint& pos) const {
  const QPointF centre = QRectF(rect()).center();
  const QPointF d = QPointF(pos) - centre;
  return d.x() * d.x() + d.y() * d.y() <= 29.0 * 29.0;
}

void BrandFab::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(kShadowMargin, kShadowMargin - 3, 58, 58);
  QPainterPath shape;
  shape.addEllipse(circle);
  paintSoftShadow(p, shape, withOpacity(theme.scheme.primary, 0.35), 6, 16);
  p.fillPath(shape, brandGradient(theme.scheme.primary, circle, true));
  if (ripple_ > 0) {
    // The tap ripple grows from the press point and stays inside the circle.
    p.save();
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, static_cast<int>(70 * (1.0 - ripple_))));
    p.drawEllipse(rippleAt_, 64 * ripple_, 64 * ripple_);
    p.restore();
  }
  paintIcon(p, icon_, QRectF(circle.center().x() - 13, circle.center().y() - 13, 26, 26), Qt::white);
}

}  // namespace norvel
