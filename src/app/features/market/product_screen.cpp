/*
 * Shows one product as a page: a media pager, a card with price and stock, the description, the
 * seller and a bar of contact buttons. The page opens either with the product and shop in hand or
 * with their ids, in which case a coroutine loads the shop and searches its products. Both ways
 * first build the frame and later fill it once; a missing product shows an unavailable message
 * instead, and other failures go to the state view. Text and theme fonts are set in one separate
 * step that runs after filling and again when texts change. In the pager, buttons and arrow keys
 * go through one page setter, which also switches videos and animates the dots.
 */
#include "app/features/market/product_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/ad_banner_card.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/market/market_views.h"
#include "app/features/market/shop_screen.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kLargestMediaSide = 560;

// A glyph and a text in a rounded box tinted by the colour (the stock and category chips).
class InfoChip final : public QWidget {
 public:
  InfoChip(std::optional<Icon> glyph, QString text, QColor colour, QWidget* parent = nullptr)
      : QWidget(parent), glyph_(glyph), text_(std::move(text)), colour_(std::move(colour)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
    // The property mirrors colour_ for readers that have only a QObject, so setColour() has to
    // update both.
    setProperty("colour", colour_);
  }
  void setText(const QString& text) {
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
  }
  QString text() const { return text_; }
  QColor colour() const { return colour_; }
  void setColour(const QColor& colour) {
    colour_ = colour;
    setProperty("colour", colour_);
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(13, QFont::DemiBold));
    // The extra width matches the painting: with a glyph the text starts at 12 + 24 = 36 and 8
    // remain on the right, making 44; without one it is 12 on either side. A text 50.3 wide with a
    // glyph gives 51 + 44 = 95.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + (glyph_ ? 44 : 24), 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // An invalid colour means a neutral chip: the tint comes from the theme's secondary text, and
    // the label uses the normal text colour.
    const QColor ink = colour_.isValid() ? colour_ : theme.secondaryText;
    QColor fill = ink;
    fill.setAlphaF(0.12);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, fill);
    double x = 12;
    if (glyph_) {
      paintGlyph(p, *glyph_, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
      x += 24;
    }
    p.setFont(theme.font(13, QFont::DemiBold));
    p.setPen(colour_.isValid() ? ink : theme.text);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  std::optional<Icon> glyph_;
  QString text_;
  QColor colour_;
};

// A rounded card of the card colour around its layout.
class Card final : public QWidget {
 public:
  explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), theme.card.radius, theme.card.radius);
    p.fillPath(path, theme.card.background);
  }
};

// A white arrow on a round dark back, so it reads on any picture.
QIcon arrowIcon(Icon glyph) {
  QPixmap picture(80, 80);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawEllipse(QRectF(0, 0, 80, 80));
  paintGlyph(p, glyph, QRectF(16, 16, 48, 48), Qt::white);
  p.end();
  // Set after painting, so the coordinates above are plain pixels. 80 pixels at ratio 2 make a 40
  // by 40 icon, the size given to the pager's buttons.
  picture.setDevicePixelRatio(2);
  return QIcon(picture);
}

}  // namespace

namespace {

// The page marks, drawn above the pages and so a view of their own.

class PageDots final : public QWidget {
 public:
  // The position is a pointer to the pager's animated value, so a repaint is enough to show a new
  // step. Mouse events pass through, as the strip lies across the full width of the page.
  PageDots(MediaPager* pager, const double* position) : QWidget(pager), pager_(pager), position_(position) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const int count = pager_->pageCount();
    const double narrow = 7, wide = 20, gap = 6;
    // The total stays constant during a move, so the row does not shift. For 3 pages it is 2 * 13
    // + 20 = 46; at position 0.25 the first two dots are 16.75 and 10.25 wide, together the same
    // 27 as a wide and a narrow one.
    const double total = (count - 1) * (narrow + gap) + wide;
    double x = (width() - total) / 2;
    QColor dim = Qt::white;
    dim.setAlphaF(0.6);
    for (int i = 0; i < count; ++i) {
      // How far the animation has moved toward this dot: 1 on it, 0 a dot away or more.
      const double near = std::max(0.0, 1.0 - std::abs(*position_ - i));
      const double w = narrow + (wide - narrow) * near;
      // The colour switches at the halfway point instead of blending, so at most one dot has the
      // primary colour.
      QColor colour = near > 0.5 ? theme.scheme.primary : dim;
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRoundedRect(QRectF(x, (height() - narrow) / 2, w, narrow), narrow / 2, narrow / 2);
      x += w + gap;
    }
  }

 private:
  MediaPager* pager_;
  const double* position_;
};

}  // namespace

// ---- the pager ------------------------------------------------------------------------------

MediaPager::MediaPager(const Product& product, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("media_pager"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  pages_ = new QStackedWidget(this);
  const QString base = serverBaseOf(parent);
  if (product.media.empty()) {
    // A product without media still gets one page, so the pager is never empty and the setPage(0)
    // below has something to show.
    pages_->addWidget(new NetImage(QString(), NetImage::Fit::Cover, market_glyph::shoppingBag));
  }
  for (const MediaItem& item : product.media) {
    if (item.isVideo && (youtubeId(item.url) || !isLoadableMedia(item.url, base))) {
      // Nothing the player could load: the preview at once, never a spinner.
      auto* preview = new AdMediaPreview(item.url, true);
      preview->setObjectName(QStringLiteral("product_video_preview"));
      pages_->addWidget(preview);
    } else if (item.isVideo) {
      auto* video = new AdLoopingVideo(item.url, base);
      video->setObjectName(QStringLiteral("product_video"));
      pages_->addWidget(video);
    } else {
      auto* picture = new NetImage(item.url, NetImage::Fit::Contain, market_glyph::image);
      picture->setObjectName(QStringLiteral("product_picture"));
      pages_->addWidget(picture);
    }
  }
  if (product.discountPercent() > 0) badge_ = new DiscountBadge(product.discountPercent(), this);
  // Both arrows exist or neither does, which is why other methods test only previous_ before using
  // the two.
  if (pageCount() >= 2) {
    for (auto* button : {&previous_, &next_}) {
      *button = new QToolButton(this);
      (*button)->setAutoRaise(true);
      (*button)->setCursor(Qt::PointingHandCursor);
      (*button)->setFixedSize(40, 40);
      (*button)->setIconSize(QSize(40, 40));
    }
    previous_->setObjectName(QStringLiteral("media_previous"));
    next_->setObjectName(QStringLiteral("media_next"));
    followTheme(this, [this](const Theme&) {
      previous_->setIcon(arrowIcon(market_glyph::chevronLeft));
      next_->setIcon(arrowIcon(market_glyph::chevron));
    });
    QObject::connect(previous_, &QToolButton::clicked, this, [this] { setPage(index_ - 1); });
    QObject::connect(next_, &QToolButton::clicked, this, [this] { setPage(index_ + 1); });
  }
  if (pageCount() >= 2) dotsView_ = new PageDots(this, &dotPosition_);
  dots_ = new QVariantAnimation(this);
  dots_->setDuration(200);
  dots_->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(dots_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    dotPosition_ = value.toDouble();
    if (dotsView_ != nullptr) dotsView_->update();
  });
  // Comes last because setPage() uses the pages, the arrows and the animation made above.
  setPage(0);
}

int MediaPager::pageCount() const { return pages_->count(); }

QWidget* MediaPager::page(int index) const { return pages_->widget(index); }

// The one way to change pages. An index outside the range is ignored, so callers can pass index_ -
// 1 or index_ + 1 without checking the ends.
void MediaPager::setPage(int index) {
  if (index < 0 || index >= pageCount()) return;
  const int before = index_;
  index_ = index;
  pages_->setCurrentIndex(index);
  for (int i = 0; i < pageCount(); ++i) {
    // Runs over all pages, so the video being left is switched off as the new one is switched on.
    // The cast skips pictures and previews.
    if (auto* video = dynamic_cast<AdLoopingVideo*>(pages_->widget(i))) video->setActive(i == index);
  }
  if (previous_ != nullptr) {
    previous_->setVisible(index > 0);
    next_->setVisible(index + 1 < pageCount());
  }
  dots_->stop();
  // The dots run from the page left to the page entered, for example from 0 to 1, and PageDots
  // widens and narrows its marks from the values between.
  dots_->setStartValue(double(before));
  dots_->setEndValue(double(index));
  dots_->start();
}

QSize MediaPager::sizeHint() const { return QSize(kLargestMediaSide, heightForWidth(kLargestMediaSide)); }

// The media area is a square up to the largest side: 400 wide gives 400 high, 800 wide gives 560.
int MediaPager::heightForWidth(int width) const { return std::min(width, kLargestMediaSide); }

void MediaPager::resizeEvent(QResizeEvent*) { place(); }

void MediaPager::place() {
  // The square sits in the middle of a wide page.
  const int side = std::min(width(), kLargestMediaSide);
  // At width 800 the side is 560 and the left edge (800 - 560) / 2 = 120. The badge, dots and
  // arrows are placed from this square, not from the widget, so they stay on the picture.
  const QRect square((width() - side) / 2, 0, side, std::min(height(), side));
  pages_->setGeometry(square);
  if (badge_ != nullptr) {
    badge_->adjustSize();
    badge_->move(square.left() + 12, square.top() + 12);
    badge_->raise();
  }
  if (dotsView_ != nullptr) {
    dotsView_->setGeometry(square.left(), square.bottom() - 28, square.width(), 20);
    dotsView_->raise();
  }
  if (previous_ != nullptr) {
    previous_->move(square.left() + 8, square.center().y() - 20);
    next_->move(square.right() - 8 - 40, square.center().y() - 20);
    previous_->raise();
    next_->raise();
  }
}

void MediaPager::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  // Painted behind the pages only, so on a wide page the strips beside the square keep the
  // background of the page.
  const QRectF square = pages_->geometry();
  QPainterPath path;
  path.addRoundedRect(square, theme.card.radius, theme.card.radius);
  p.fillPath(path, theme.card.background);
}

void MediaPager::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) {
    // Returning without the base call leaves the event accepted, so an arrow key does not travel
    // on to a parent, even on the first or last page where setPage() does nothing.
    setPage(index_ - 1);
    return;
  }
  if (event->key() == Qt::Key_Right) {
    setPage(index_ + 1);
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- the page -------------------------------------------------------------------------------

ProductScreen::ProductScreen(const Product& product, const Shop& shop, const QWidget* context)
    : SettingsPage(PageTitle::fixed(shop.name), context) {
  build();
  show(product, shop);
}

// The title stays empty and the state view shows loading until load() finishes. The ids are moved
// into the coroutine, which owns them across its wait.
ProductScreen::ProductScreen(ProviderContainer& container, QString shopId, QString productId, const QWidget* context)
    : SettingsPage(PageTitle(), context) {
  build();
  state_->showLoading();
  spawn(load(container, std::move(shopId), std::move(productId)), "product load");
}

// Makes the parts both constructors need, before there is a product. The column stays empty until
// show() fills it.
void ProductScreen::build() {
  setObjectName(QStringLiteral("ProductScreen"));
  auto* holder = new QWidget;
  stack_ = new QStackedLayout(holder);
  content_ = new QWidget;
  column_ = new QVBoxLayout(content_);
  // The groups keep their own inset of 12; the pager and the main card get the same.
  column_->setContentsMargins(4, 12, 4, 24);
  column_->setSpacing(12);
  stack_->addWidget(content_);
  unavailable_ = new GlyphMessage(market_glyph::shoppingBag);
  unavailable_->setObjectName(QStringLiteral("product_unavailable"));
  stack_->addWidget(unavailable_);
  state_ = new ServerStateView(holder, nullptr);
  // No retry action is passed to the state view, so its button is hidden.
  state_->retryButton()->hide();
  state_->setMinimumHeight(360);
  body()->insertWidget(0, state_);

  share_ = new QToolButton;
  share_->setObjectName(QStringLiteral("share"));
  share_->setAutoRaise(true);
  share_->setCursor(Qt::PointingHandCursor);
  share_->setIconSize(QSize(24, 24));
  // Hidden until show() has stored a product, since shareText() is empty before that.
  share_->hide();
  followTheme(share_, [this](const Theme& t) { share_->setIcon(icon(Icon::Share, onAppBarOf(this), 24)); });
  // The qualified name is needed: inside the class, shareText means the member that builds the
  // text.
  QObject::connect(share_, &QToolButton::clicked, this, [this] { norvel::shareText(this, shareText()); });
  appBar()->addAction(share_);

  bottomBar_ = new QWidget(this);
  bottomBar_->setObjectName(QStringLiteral("bottom_bar"));
  auto* bar = new QVBoxLayout(bottomBar_);
  bar->setContentsMargins(16, 8, 16, 12);
  layout()->addWidget(bottomBar_);
  // Registered after share_ and unavailable_ exist, because retext() uses both before it checks
  // for a product.
  followTexts(this, [this] { retext(); });
}

bool ProductScreen::showsUnavailable() const {
  // Both tests are needed: the stack keeps a current widget even while the state view shows
  // loading or a failure in its place.
  return state_->shown() == ServerStateView::Shown::Content && stack_->currentWidget() == unavailable_;
}

QCoro::Task<void> ProductScreen::load(ProviderContainer& container, QString shopId, QString productId) {
  QPointer<QWidget> self(this);
  auto loading = loadShop(container, std::move(shopId));
  ShopLoad answer = co_await loading;
  // The page may have closed during the wait, so this check has to come before any member is
  // touched.
  if (!isStillShown(self)) co_return;
  const std::exception_ptr failure = answer.failure;
  std::optional<Shop>& shop = answer.shop;
  const Product* found = nullptr;
  if (shop) {
    const auto it =
        std::find_if(shop->products.begin(), shop->products.end(), [&](const Product& p) { return p.id == productId; });
    // Points into the shop held by answer, which therefore has to live until show() has made its
    // copies.
    if (it != shop->products.end()) found = &*it;
  }
  // A shop that is gone and a shop that no longer lists the product end alike, as content and not
  // as a failure. Past this block and the next, a shop and a found product are required, so an
  // answer must carry either a shop or a failure.
  if (isNotFound(failure) || (shop && found == nullptr)) {
    stack_->setCurrentWidget(unavailable_);
    state_->showContent();
    co_return;
  }
  if (failure) {
    state_->showFailure(failure);
    co_return;
  }
  setTitle(shop->name);
  show(*found, *shop);
}

// Copies the product and shop for later text changes and sharing, then appends the widgets to the
// column. A second call would append a second set, so it runs once per page, from a constructor or
// from load().
void ProductScreen::show(const Product& product, const Shop& shop) {
  product_ = product;
  shop_ = shop;
  auto* top = new QWidget;
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(12, 0, 12, 0);
  topColumn->setSpacing(12);
  pager_ = new MediaPager(product, content_);
  topColumn->addWidget(pager_);
  column_->addWidget(top);

  auto* main = new Card;
  main->setObjectName(QStringLiteral("product_main"));
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(16, 14, 16, 16);
  mainColumn->setSpacing(8);
  mainColumn->addWidget(new PriceLine(product, true));
  title_ = new Label(product.title);
  title_->setObjectName(QStringLiteral("product_title"));
  title_->setWordWrap(true);
  setInk(title_, Ink::Text);
  mainColumn->addWidget(title_);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  // Created without text, which retext() sets at the end. It also replaces this red with the
  // theme's error colour, while the green stays as given.
  stockChip_ = product.stock == 0 ? new InfoChip(market_glyph::emptyCart, QString(), QColor(Qt::red))
                                  : new InfoChip(market_glyph::box, QString(), kStockGreen);
  stockChip_->setObjectName(QStringLiteral("stock_chip"));
  chips->addWidget(stockChip_);
  if (!product.category.isEmpty()) {
    categoryChip_ = new InfoChip(std::nullopt, QString(), QColor());
    categoryChip_->setObjectName(QStringLiteral("category_chip"));
    chips->addWidget(categoryChip_);
  }
  chips->addStretch(1);
  mainColumn->addLayout(chips);
  topColumn->addWidget(main);

  // A description of spaces alone counts as none; details_ then gets no group, which retext()
  // tests for.
  if (!product.description.trimmed().isEmpty()) {
    description_ = new Label(product.description.trimmed());
    description_->setObjectName(QStringLiteral("product_description"));
    description_->setWordWrap(true);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description_->setContentsMargins(16, 12, 16, 14);
    setInk(description_, Ink::Text);
    details_ = new SettingsGroup(QString(), {description_});
    details_->setObjectName(QStringLiteral("product_details"));
    column_->addWidget(details_);
  }

  auto* seller = new QWidget;
  seller->setObjectName(QStringLiteral("seller"));
  auto* sellerRow = new QHBoxLayout(seller);
  sellerRow->setContentsMargins(16, 12, 16, 12);
  sellerRow->setSpacing(12);
  auto* logo = new NetImage(shop.logoUrl, NetImage::Fit::Cover, market_glyph::storefront);
  logo->setFixedSize(44, 44);
  logo->setRadius(12);
  sellerRow->addWidget(logo);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  sellerName_ = new Label(shop.name);
  sellerName_->setObjectName(QStringLiteral("seller_name"));
  sellerName_->setWordWrap(true);
  setInk(sellerName_, Ink::Text);
  sellerRegion_ = new Label(shop.region);
  sellerRegion_->setObjectName(QStringLiteral("seller_region"));
  setInk(sellerRegion_, Ink::Hint);
  names->addWidget(sellerName_);
  names->addWidget(sellerRegion_);
  sellerRow->addLayout(names, 1);
  column_->addWidget(new SettingsGroup(QString(), {seller}));
  column_->addStretch(1);

  contacts_ = new ContactButtons(shop, u"product_write_seller", 50);
  bottomBar_->layout()->addWidget(contacts_);
  // Without a chat or call button the bar is hidden, as its margins alone would take 8 + 12 = 20
  // pixels.
  bottomBar_->setVisible(contacts_->chatButton() != nullptr || contacts_->callButton() != nullptr);
  share_->show();
  stack_->setCurrentWidget(content_);
  state_->showContent();
  // Has to follow the creation of the labels and chips, because it writes to them directly.
  retext();
}

// Works in two stages: the share hint and the unavailable message need no product and are set even
// while loading, and the rest waits until show() has run.
void ProductScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  share_->setToolTip(plainToolTip(strings.t(u"share")));
  unavailable_->set(market_glyph::shoppingBag, strings.t(u"product_unavailable"));
  if (!product_) return;
  title_->setFont(theme.font(20, QFont::DemiBold));
  // The cast holds because show() stores nothing but an InfoChip here; the same goes for the
  // category chip.
  auto* stock = static_cast<InfoChip*>(stockChip_);
  if (product_->stock == 0) {
    stock->setText(strings.t(u"out_of_stock"));
    stock->setColour(theme.error);
  } else {
    stock->setText(strings.t(u"in_stock", {{QStringLiteral("n"), QString::number(product_->stock)}}));
  }
  if (categoryChip_ != nullptr) {
    // The category forms the text key, so "food" looks up "cat_food".
    static_cast<InfoChip*>(categoryChip_)->setText(strings.t(QString(QStringLiteral("cat_") + product_->category)));
  }
  if (details_ != nullptr) {
    details_->setTitle(strings.t(u"product_details"));
    description_->setFont(theme.font(15));
  }
  sellerName_->setFont(theme.font(15, QFont::Bold));
  sellerRegion_->setFont(theme.font(13));
}

// Gives the title, the price and the shop's name on a line each, and a fourth line with the chat
// address when the shop has one. Without a product or shop the result is empty.
QString ProductScreen::shareText() const {
  if (!product_ || !shop_) return {};
  const Strings strings = stringsOf(this);
  QStringList lines{product_->title, formatUzs(strings, product_->priceUzs), shop_->name};
  if (const QString chat = shopChatAddress(this, shop_->telegram); !chat.isEmpty()) lines << chat;
  return lines.join(u'\n');
}

}  // namespace norvel
