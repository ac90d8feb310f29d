/*
 * Paints a shop's products as a grid sized from the widget's width, and turns clicks back into
 * product indexes. One layout function feeds the reported height, the painting and the hit
 * testing, so the three agree on where a tile lies. A paint draws the exposed rows and asks for
 * their covers; a cover that has not arrived leaves a placeholder, and the loader's signal brings
 * another paint that looks again. Scaled covers sit in a cache limited by bytes. Press and release
 * share one remembered index, which a new product list clears.
 */
#include "app/features/market/product_grid.h"

#include "app/core/async/unhandled.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/market/market_views.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/settings_row.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kRadius = 14;
constexpr double kInset = 10;

}  // namespace

ProductGrid::ProductGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("product_grid"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
  // Covers of some 150 tiles of 240 at twice the pixels.
  scaled_.setMaxCost(64 * 1024 * 1024);
  followTheme(this, [this](const Theme&) {
    updateGeometry();
    update();
  });
  followTexts(this, [this] { update(); });
}

ProductGrid::~ProductGrid() = default;

// The pressed index belongs to the old list, so it is dropped: a release after the swap taps
// nothing instead of a different product. Scaled covers stay, since their keys hold the picture's
// address and not the index.
void ProductGrid::setProducts(std::vector<Product> products) {
  products_ = std::move(products);
  pressed_ = -1;
  updateGeometry();
  update();
}

// Takes the fewest columns that keep a tile within kMaxTileWidth, then shares out what the gaps
// leave. Width 480 gives ceil(490 / 250) = 2 columns of 235 by about 379; width 500 gives ceil(510
// / 250) = 3 columns of 160. The lower bounds of 1 keep the divisors positive at width 0.
ProductGrid::Layout ProductGrid::layoutFor(int width) const {
  Layout out;
  const int w = std::max(width, 1);
  out.columns = std::max(1, static_cast<int>(std::ceil(double(w + kGap) / double(kMaxTileWidth + kGap))));
  out.tileWidth = std::max(1.0, (w - kGap * (out.columns - 1)) / double(out.columns));
  out.tileHeight = out.tileWidth / kAspect;
  return out;
}

int ProductGrid::columnsFor(int width) const { return layoutFor(width).columns; }

int ProductGrid::heightForWidth(int width) const {
  // Zero rows would otherwise still subtract one gap and give -10.
  if (products_.empty()) return 0;
  const Layout l = layoutFor(width);
  // Rounds up so that a part-filled last row counts: 5 products in 2 columns make (5 + 1) / 2 = 3
  // rows. At width 480 that is 3 * 379.03 + 20, returned as 1158.
  const auto rows = static_cast<int>((products_.size() + l.columns - 1) / l.columns);
  return static_cast<int>(std::ceil(rows * l.tileHeight + (rows - 1) * kGap));
}

QSize ProductGrid::sizeHint() const { return QSize(480, heightForWidth(480)); }

QRect ProductGrid::tileRect(int index) const {
  if (index < 0 || index >= static_cast<int>(products_.size())) return {};
  const Layout l = layoutFor(width());
  const int row = index / l.columns;
  const int column = index % l.columns;
  return QRectF(column * (l.tileWidth + kGap), row * (l.tileHeight + kGap), l.tileWidth, l.tileHeight).toRect();
}

int ProductGrid::indexAt(const QPoint& point) const {
  const Layout l = layoutFor(width());
  // Tested before the divisions, because the casts truncate toward zero and would put x = -5 in
  // column 0.
  if (point.x() < 0 || point.y() < 0) return -1;
  const int column = static_cast<int>(point.x() / (l.tileWidth + kGap));
  const int row = static_cast<int>(point.y() / (l.tileHeight + kGap));
  if (column >= l.columns) return -1;
  const int index = row * l.columns + column;
  if (index >= static_cast<int>(products_.size())) return -1;
  // The division counts a gap as part of the tile before it. At width 480 the step is 245 and a
  // tile 235 wide, so x = 240 yields column 0 and this test turns it into a miss.
  return tileRect(index).contains(point) ? index : -1;
}

// Must add up the same fonts and spacing that paintTile() steps through, since the picture gets
// the height left over. A line added only there would be cut off at the tile's bottom.
double ProductGrid::textHeight() const {
  const Theme& theme = themeOf(this);
  return kInset + QFontMetricsF(theme.font(15, QFont::ExtraBold)).height() + 2 +
         2 * QFontMetricsF(theme.font(13.5)).height() + 2 + QFontMetricsF(theme.font(12)).height() + kInset;
}

// Looks the loader up on first use. Without a scope nothing is remembered, so a later paint tries
// again; once the provider has been read, even with a failure, the outcome stands and the signal
// is connected just once.
NetImageLoader* ProductGrid::loader() {
  if (loaderLooked_) return loader_;
  AppScope* scope = AppScope::of(this);
  if (scope == nullptr) return nullptr;
  loaderLooked_ = true;
  try {
    keep_ = scope->container().read(netImageLoaderProvider);
  } catch (...) {
    return nullptr;  // no loader in this window: the placeholders stay
  }
  loader_ = keep_.get();
  if (loader_) {
    QObject::connect(loader_, &NetImageLoader::loaded, this, [this](const QString&) { update(); });
  }
  return loader_;
}

// Gives a null pixmap while there is no loader, address, size or decoded picture. A miss is not
// cached, so the next paint asks again.
QPixmap ProductGrid::coverOf(const QString& url, const QSize& size) {
  NetImageLoader* images = loader();
  if (images == nullptr || size.isEmpty()) return {};
  const QString address = images->addressOf(url);
  if (address.isEmpty()) return {};
  const qreal ratio = devicePixelRatioF();
  // With the size and pixel ratio in the key, a resize or a move to a denser screen scales afresh,
  // and covers of the old size leave as the cache fills.
  const QString key = address + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@' +
                      QString::number(ratio);
  if (QPixmap* kept = scaled_.object(key)) return *kept;
  const QImage picture = images->image(address);
  if (picture.isNull()) return {};
  const QSize pixels = (QSizeF(size) * ratio).toSize();
  QImage tile(pixels, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::transparent);
  {
    QPainter p(&tile);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintCover(p, QRectF(QPointF(0, 0), QSizeF(pixels)), picture);
  }
  auto* pixmap = new QPixmap(QPixmap::fromImage(tile));
  pixmap->setDevicePixelRatio(ratio);
  // Copied before insert(), because QCache takes ownership and deletes at once an object that
  // costs more than its limit.
  const QPixmap out = *pixmap;
  // The cost is in bytes: a 235 by 280 cover at ratio 2 is 470 * 560 * 4 = 1,052,800, so 63 of
  // them fit. The cap keeps the 64-bit size within an int.
  scaled_.insert(key, pixmap, static_cast<int>(std::min<qint64>(tile.sizeInBytes(), 1 << 30)));
  return out;
}

void ProductGrid::paintEvent(QPaintEvent* event) {
  if (products_.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Layout l = layoutFor(width());
  const QRect exposed = event->rect();
  const double rowStep = l.tileHeight + kGap;
  // With rows 389 apart, an exposed strip from 800 to 1199 covers rows 2 and 3, which in 2 columns
  // are tiles 4 to 7.
  const int firstRow = std::max(0, static_cast<int>(exposed.top() / rowStep));
  const int lastRow = static_cast<int>(exposed.bottom() / rowStep);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < l.columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * l.columns + column;
      if (index >= products_.size()) return;
      const QRectF box(column * (l.tileWidth + kGap), row * rowStep, l.tileWidth, l.tileHeight);
      paintTile(p, box, products_[index]);
    }
  }
}

void ProductGrid::paintTile(QPainter& p, const QRectF& box, const Product& product) {
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  // Paired with the restore at the end, which drops this tile's clip. Left in place, it would hide
  // the background of the next tile.
  p.save();
  QPainterPath tile;
  tile.addRoundedRect(box, kRadius, kRadius);
  p.fillPath(tile, theme.card.background);
  p.setClipPath(tile);

  const QRectF picture(box.left(), box.top(), box.width(), std::max(0.0, box.height() - textHeight()));
  const QPixmap cover = product.coverUrl().isEmpty() ? QPixmap() : coverOf(product.coverUrl(), picture.size().toSize());
  if (cover.isNull()) {
    QColor fill = theme.hint;
    fill.setAlphaF(0.12);
    p.fillRect(picture, fill);
    const double side = std::clamp(picture.width() * 0.3, 16.0, 48.0);
    paintGlyph(p, market_glyph::shoppingBag,
               QRectF(picture.center().x() - side / 2, picture.center().y() - side / 2, side, side), theme.hint);
  } else {
    p.drawPixmap(picture.topLeft(), cover);
  }

  const int discount = product.discountPercent();
  if (discount > 0) {
    p.setFont(theme.font(11.5, QFont::ExtraBold));
    const QString text = strings.t(u"discount", {{QStringLiteral("n"), QString::number(discount)}});
    const double w = QFontMetricsF(p.font()).horizontalAdvance(text) + 14;
    const QRectF badge(picture.left() + 8, picture.top() + 8, w, 22);
    QPainterPath path;
    path.addRoundedRect(badge, 8, 8);
    p.fillPath(path, discountRed());
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
  }
  const bool video =
      std::any_of(product.media.begin(), product.media.end(), [](const MediaItem& m) { return m.isVideo; });
  if (video) {
    const QRectF badge(picture.right() - 8 - 26, picture.top() + 8, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(badge);
    paintGlyph(p, market_glyph::play, badge.adjusted(4, 4, -4, -4), Qt::white);
  }
  if (product.stock == 0) {
    p.setFont(theme.font(12, QFont::Bold));
    const double h = QFontMetricsF(p.font()).height() + 10;
    const QRectF band(picture.left(), picture.bottom() - h, picture.width(), h);
    p.fillRect(band, QColor(0, 0, 0, 150));
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, strings.t(u"out_of_stock"));
  }

  // The price, then the old one struck through where it still fits.
  double y = picture.bottom() + kInset;
  const double left = box.left() + kInset;
  const double width = box.width() - 2 * kInset;
  const QFont priceFont = theme.font(15, QFont::ExtraBold);
  p.setFont(priceFont);
  p.setPen(discount > 0 ? discountRed() : theme.text);
  const QFontMetricsF priceMetrics(priceFont);
  const QString price = formatUzs(strings, product.priceUzs);
  const QString shownPrice = priceMetrics.elidedText(price, Qt::ElideRight, width);
  p.drawText(QRectF(left, y, width, priceMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shownPrice);
  const double priceWidth = priceMetrics.horizontalAdvance(shownPrice);
  if (discount > 0 && product.oldPriceUzs) {
    QFont oldFont = theme.font(12);
    oldFont.setStrikeOut(true);
    const QString old = formatUzs(strings, *product.oldPriceUzs);
    const QFontMetricsF oldMetrics(oldFont);
    // The old price is drawn whole or not at all. With 215 to fill and a price of 120, an old
    // price of 80 fits (206) and one of 95 does not (221).
    if (priceWidth + 6 + oldMetrics.horizontalAdvance(old) <= width) {
      p.setFont(oldFont);
      p.setPen(theme.hint);
      p.drawText(QRectF(left + priceWidth + 6, y, width - priceWidth - 6, priceMetrics.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, old);
    }
  }
  y += priceMetrics.height() + 2;
  p.setFont(theme.font(13.5));
  p.setPen(theme.text);
  paintLines(p, QRectF(left, y, width, 0), product.title, 2);
  // Moves on by two lines even for a short title, so the stock lines of a row stay level.
  y += 2 * QFontMetricsF(p.font()).height() + 2;
  if (product.stock != 0) {
    p.setFont(theme.font(12));
    p.setPen(theme.hint);
    const QString stock = strings.t(u"in_stock", {{QStringLiteral("n"), QString::number(product.stock)}});
    p.drawText(QRectF(left, y, width, QFontMetricsF(p.font()).height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(stock, Qt::ElideRight, width));
  }
  p.restore();
}

void ProductGrid::mousePressEvent(QMouseEvent* event) {
  // Another button clears the remembered tile, so pressing it during a left press cancels the tap.
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
  QWidget::mousePressEvent(event);
}

void ProductGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int index = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
  const bool tapped = index >= 0 && index == pressed_;
  pressed_ = -1;
  if (tapped && onTap_) catchAll("product tile", [&] { onTap_(index); });
  QWidget::mouseReleaseEvent(event);
}

void ProductGrid::changeEvent(QEvent* event) {
  // A new theme or language changes what the tiles say and how large their text is.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::LanguageChange) {
    updateGeometry();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace norvel
