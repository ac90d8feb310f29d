/*
 * Shows an owner their shop with its status, the payment of its fee, its figures, its products and
 * the actions on it. A load asks the server for the shop, its statistics and the advertisement
 * settings together; the result is kept in `shown_`, from which show() rebuilds the changing
 * widgets and retext() writes the texts. Changes are not patched into the page: a successful
 * upload or close request, or the return from a page opened here, leads to reload(). That raises
 * `generation_`, and a load that has been overtaken drops its answer. After waiting, the
 * coroutines check that the page is still there before touching it.
 */
#include "app/features/market/my_shop_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/business/refresh_button.h"
#include "app/features/market/market_views.h"
#include "app/features/market/owner_destinations.h"
#include "app/features/market/owner_widgets.h"
#include "app/features/market/upload_check.h"
#include "app/routes/business.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon box = Icon::Box, wallet = Icon::Wallet, trendingUp = Icon::TrendingUp, warning = Icon::Warning,
               hidden = Icon::EyeOff, play = Icon::Play, edit = Icon::Compose, undo = Icon::Undo, store = Icon::Store,
               bag = Icon::ShoppingBag, refresh = Icon::Refresh;
}  // namespace glyph

// Fixed colours that do not follow the theme. They mark the figures and also serve other parts of
// the page: blue the edit row, amber the warning glyph of a low stock row. The red is for the
// heading above those rows.
const QColor kBlue = QColor::fromRgb(0x3D8BFF);
const QColor kAmber = QColor::fromRgb(0xF5A623);
const QColor kLowRed = QColor::fromRgb(0xE5486A);
const QColor kViolet = QColor::fromRgb(0x8E6CF0);

// One figure of the statistics: the icon, the value (shrunk to fit), the label and an
// optional second line, on a box tinted with the tile's colour.
class StatTile final : public QWidget {
 public:
  StatTile(Icon glyph, QColor colour, QString label, QString value, QString second)
      : glyph_(glyph), colour_(colour), label_(std::move(label)), value_(std::move(value)), second_(std::move(second)) {
    setObjectName(QStringLiteral("stat_tile"));
    // The figures are painted, not held in labels, so they are also stored as dynamic properties.
    // Those can be read through a plain QWidget pointer, without knowing this type, which is
    // private to the file.
    setProperty("value", value_);
    setProperty("second", second_);
  }
  const QString& value() const { return value_; }
  const QString& label() const { return label_; }
  const QString& second() const { return second_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QColor fill = colour_;
    // A dark theme gets the stronger tint, 0.16 against 0.09.
    fill.setAlphaF(theme.isDark() ? 0.16 : 0.09);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(box, fill);
    const QRectF inner = QRectF(rect()).adjusted(14, 12, -14, -12);
    paintGlyph(p, glyph_, QRectF(inner.left(), inner.top(), 24, 24), colour_);
    // From the bottom up: the second line, the label, the value.
    double bottom = inner.bottom();
    // Without a second line nothing is taken off `bottom`, so the label and the value move down
    // into its place.
    if (!second_.isEmpty()) {
      const QFont font = theme.font(11.5, QFont::DemiBold);
      const QFontMetricsF metrics(font);
      p.setFont(font);
      p.setPen(colour_);
      p.drawText(QRectF(inner.left(), bottom - metrics.height(), inner.width(), metrics.height()), Qt::AlignLeft,
                 metrics.elidedText(second_, Qt::ElideRight, inner.width()));
      bottom -= metrics.height() + 1;
    }
    const QFont labelFont = theme.font(12);
    const QFontMetricsF labelMetrics(labelFont);
    p.setFont(labelFont);
    p.setPen(theme.hint);
    p.drawText(QRectF(inner.left(), bottom - labelMetrics.height(), inner.width(), labelMetrics.height()),
               Qt::AlignLeft, labelMetrics.elidedText(label_, Qt::ElideRight, inner.width()));
    bottom -= labelMetrics.height() + 2;
    double size = 20;
    QFont valueFont = theme.font(size, QFont::ExtraBold);
    // Shrinks the value in steps of half a point from 20 down to 9 until it fits. A value still
    // too wide at 9 is cut with an ellipsis below, so the loop ends after 22 steps at the latest.
    while (size > 9 && QFontMetricsF(valueFont).horizontalAdvance(value_) > inner.width()) {
      size -= 0.5;
      valueFont = theme.font(size, QFont::ExtraBold);
    }
    const QFontMetricsF valueMetrics(valueFont);
    p.setFont(valueFont);
    p.setPen(theme.text);
    p.drawText(QRectF(inner.left(), bottom - valueMetrics.height(), inner.width(), valueMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, valueMetrics.elidedText(value_, Qt::ElideRight, inner.width()));
  }

 private:
  Icon glyph_;
  QColor colour_;
  QString label_;
  QString value_;
  QString second_;
};

// A glyph in a colour of its own, `side` square.
class GlyphView final : public QWidget {
 public:
  // The size is fixed, because the widget has no size hint of its own that a layout could use.
  GlyphView(Icon glyph, QColor colour, int side) : glyph_(glyph), colour_(colour) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, glyph_, QRectF(rect()), colour_);
  }

 private:
  Icon glyph_;
  QColor colour_;
};

// A white glyph on a translucent black circle, over a cover picture.
class CoverBadge final : public QWidget {
 public:
  // The badge is a child of the cover and does not place itself; the card moves it in
  // placeBadges(). It lets the mouse through, so that a press on it still counts as one on the
  // card.
  CoverBadge(Icon glyph, const QString& name, QWidget* cover) : QWidget(cover), glyph_(glyph) {
    setObjectName(name);
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawEllipse(QRectF(rect()));
    paintGlyph(p, glyph_, QRectF(rect()).adjusted(5, 5, -5, -5), Qt::white);
  }

 private:
  Icon glyph_;
};

// A product of the owner as a tile: the cover with its badges (discount, hidden, video), the
// title, the price and the stock. Tapped as a whole.
class OwnerProductCard final : public QAbstractButton {
 public:
  // The card keeps its own copy of the product. It has no way to change it later: after a load,
  // show() makes new cards.
  OwnerProductCard(const Product& product, std::function<void()> onTap) : product_(product), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("product_card"));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 10);
    column->setSpacing(4);
    cover_ = new NetImage(product.coverUrl(), NetImage::Fit::Cover, glyph::bag);
    cover_->setObjectName(QStringLiteral("cover"));
    cover_->setRadius(10);
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cover has the stretch, so it takes the height that the three text lines leave over.
    column->addWidget(cover_, 1);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(4, 4, 4, 0);
    text->setSpacing(3);
    title_ = new ElidedLabel(product.title);
    title_->setObjectName(QStringLiteral("title"));
    setInk(title_, Ink::Text);
    text->addWidget(title_);
    price_ = new PriceLine(product, false);
    text->addWidget(price_);
    stock_ = new TintedLabel;
    stock_->setObjectName(QStringLiteral("stock"));
    text->addWidget(stock_);
    column->addLayout(text);
    // The card is the button, so its children must let presses and hovering through to it. The
    // loop reaches children at any depth, but just those that exist by now; the badges are made
    // after it and need the attribute set on their own.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badges are children of the cover, so they are drawn over its picture.
    if (product.discountPercent() > 0) {
      discount_ = new DiscountBadge(product.discountPercent(), cover_);
      discount_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (showsHidden()) hidden_ = new CoverBadge(glyph::hidden, QStringLiteral("hidden_badge"), cover_);
    if (showsPlay()) play_ = new CoverBadge(glyph::play, QStringLiteral("play_badge"), cover_);
    // The cover has no final size yet while the card is being built. Its resize events tell when
    // the layout has given it one, and that is when the badges can be placed.
    cover_->installEventFilter(this);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { catchAll("owner product", onTap_); });
    followTexts(this, [this] { retext(); });
    retext();
  }
  const Product& product() const { return product_; }
  QString stockText() const { return stock_->text(); }
  QColor stockColour() const { return stock_->colour(); }
  bool showsHidden() const { return !product_.active; }
  bool showsPlay() const {
    // A video anywhere among the product's media counts, not just in first place.
    return std::any_of(product_.media.begin(), product_.media.end(), [](const MediaItem& m) { return m.isVideo; });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is watched, not consumed: it goes on to the base class, so the cover still handles
    // its own resize.
    if (watched == cover_ && event->type() == QEvent::Resize) placeBadges();
    return QAbstractButton::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(card, groupCardColor(this));
    QColor line = theme.outline;
    line.setAlphaF(0.35);
    p.setPen(QPen(line, 1));
    p.drawPath(card);
    if (underMouse()) {
      QColor hover = theme.text;
      hover.setAlphaF(0.05);
      p.fillPath(card, hover);
    }
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  // In the cover's corners: the discount top left, hidden top right, video bottom right.
  void placeBadges() {
    // The badges keep 6 from the cover's edges. QRect::right() and bottom() name the last pixel
    // inside, hence the + 1 below. On a cover 200 by 150, right() is 193, so a badge 28 wide goes
    // to x = 194 - 28 = 166 and ends 6 before the edge.
    const QRect area = cover_->rect().adjusted(6, 6, -6, -6);
    if (discount_) discount_->setGeometry(QRect(area.topLeft(), discount_->sizeHint()));
    if (hidden_) hidden_->move(area.right() + 1 - hidden_->width(), area.top());
    if (play_) play_->move(area.right() + 1 - play_->width(), area.bottom() + 1 - play_->height());
  }

  void retext() {
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    title_->setFont(theme.font(14, QFont::DemiBold));
    stock_->setFont(theme.font(12, QFont::DemiBold));
    // The colour changes together with the text: the theme's error colour for none left, and
    // otherwise the fixed green with the number of units.
    if (product_.stock == 0) {
      stock_->setText(strings.t(u"out_of_stock"));
      stock_->setColour(theme.error);
    } else {
      stock_->setText(strings.t(u"in_stock", {{QStringLiteral("n"), QString::number(product_.stock)}}));
      stock_->setColour(kStockGreen);
    }
  }

  Product product_;
  std::function<void()> onTap_;
  NetImage* cover_;
  ElidedLabel* title_;
  PriceLine* price_;
  TintedLabel* stock_;
  // These stay null when the product has no discount, is active or has no video, so placeBadges()
  // tests each before using it.
  DiscountBadge* discount_ = nullptr;
  CoverBadge* hidden_ = nullptr;
  CoverBadge* play_ = nullptr;
};

QLabel* boldLabel(const QString& name) {
  // No font is set here, so the label is not bold yet; its weight comes from the font that
  // retext() gives it.
  auto* label = new Label;
  label->setObjectName(name);
  setInk(label, Ink::Text);
  return label;
}

// A dense row: a leading view, a title (and a subtitle) on one line each, a text at its end.
QWidget* denseRow(const QString& name, QWidget* leading, QLabel* title, QLabel* subtitle, QLabel* trailing) {
  // `leading` and `subtitle` may be null and are then left out; `title` and `trailing` are
  // required. The layout makes the views children of the row, so they are deleted with it. Callers
  // may change the margins afterwards through the row's layout.
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 8, 16, 8);
  layout->setSpacing(12);
  if (leading) layout->addWidget(leading, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(title);
  if (subtitle) column->addWidget(subtitle);
  layout->addLayout(column, 1);
  layout->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
  return row;
}

// The dialog that asks why the shop closes: its text once it has 3 characters or more
// (without the white space around it), nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askCloseReason(const QWidget* context) {
  const Strings strings = stringsOf(context);
  auto* field = new FormField(QStringLiteral("close_reason"), {.maxLength = 256, .counter = true});
  field->setCaption(strings.t(u"shop_close_reason"));
  auto* card = new DialogCard(context, strings.t(u"shop_close"), {}, field);
  card->setObjectName(QStringLiteral("close_dialog"));
  // Cancelling closes the dialog with an answer that is itself empty, unlike a dismissal, which
  // gives no answer at all.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::optional<QString>()); })
      ->setObjectName(QStringLiteral("cancel"));
  card->addButton(
          strings.t(u"shop_close"),
          [card, field] {
            // The length is taken after trimming: "  no " counts as 2 characters and keeps the
            // dialog open, while "old" closes it.
            const QString reason = field->text().trimmed();
            // Fewer than three characters is no reason: the dialog stays.
            if (reason.size() < 3) return;
            Navigator::close(card, std::optional<QString>(reason));
          },
          true)
      ->setObjectName(QStringLiteral("confirm"));
  field->editor()->setFocus();
  auto shown = showDialog<std::optional<QString>>(context, card);
  // The outer optional is empty when the dialog was dismissed, the inner one when it was
  // cancelled. The caller gets std::nullopt for both.
  const std::optional<std::optional<QString>> answer = co_await shown;
  if (!answer) co_return std::nullopt;
  co_return *answer;
}

}  // namespace

MyShopScreen::MyShopScreen(ProviderContainer& container, const QWidget* context, QString shopId)
    : SettingsPage(u"biz_my_shop", context), container_(container), shopId_(std::move(shopId)) {
  setObjectName(QStringLiteral("MyShopScreen"));
  QToolButton* refresh = addRefreshButton(*this, [this] { reload(); });

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 6, 0, 24);
  column->setSpacing(0);

  // The header.
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(16, 14, 16, 14);
  headerColumn->setSpacing(8);
  auto* headerRow = new QHBoxLayout;
  headerRow->setSpacing(14);
  // A box of fixed size that holds the logo. show() can exchange the picture inside it without
  // moving the name beside it.
  logoBox_ = new QWidget;
  logoBox_->setFixedSize(64, 64);
  new QVBoxLayout(logoBox_);
  logoBox_->layout()->setContentsMargins(0, 0, 0, 0);
  headerRow->addWidget(logoBox_, 0, Qt::AlignVCenter);
  auto* nameColumn = new QVBoxLayout;
  nameColumn->setSpacing(6);
  name_ = boldLabel(QStringLiteral("name"));
  name_->setWordWrap(true);
  nameColumn->addWidget(name_);
  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(8);
  // Pending is just a look to start with: show() sets the real status, or hides the chip when the
  // shop has none.
  chip_ = new StatusChip(chipOf(ListingStatus::pending));
  statusRow->addWidget(chip_, 0, Qt::AlignVCenter);
  region_ = new ElidedLabel;
  region_->setObjectName(QStringLiteral("region"));
  setInk(region_, Ink::Hint);
  statusRow->addWidget(region_, 1, Qt::AlignVCenter);
  nameColumn->addLayout(statusRow);
  headerRow->addLayout(nameColumn, 1);
  headerColumn->addLayout(headerRow);
  reason_ = new Label;
  reason_->setObjectName(QStringLiteral("reject_reason"));
  reason_->setWordWrap(true);
  setInk(reason_, Ink::Error);
  headerColumn->addWidget(reason_);
  column->addWidget(new SettingsGroup(QString(), {header}));

  // The fee's payment.
  auto* payInner = new QWidget;
  auto* payColumn = new QVBoxLayout(payInner);
  payColumn->setContentsMargins(16, 6, 16, 16);
  payColumn->setSpacing(12);
  payText_ = new Label;
  payText_->setObjectName(QStringLiteral("pay_text"));
  payText_->setWordWrap(true);
  setInk(payText_, Ink::Hint);
  // showPayment() finds this column through the parent of `payText_`, so the text has to stay
  // directly inside this widget. The payment box is added below it once there is data.
  payColumn->addWidget(payText_);
  payment_ = new SettingsGroup(QString(), {payInner});
  payment_->setObjectName(QStringLiteral("payment"));
  column->addWidget(payment_);

  // The statistics.
  auto* statsInner = new QWidget;
  auto* statsColumn = new QVBoxLayout(statsInner);
  statsColumn->setContentsMargins(12, 12, 12, 8);
  statsColumn->setSpacing(8);
  stats_ = new TileGrid(2, 0, 1.45, 10);
  stats_->setObjectName(QStringLiteral("stats"));
  statsColumn->addWidget(stats_);
  // The three revenue labels are not members. retext() looks them up under `content_` by object
  // name and uses the results without a test, so the names must stay the same in both places and
  // be used just once in the content.
  auto* revenueTitle = boldLabel(QStringLiteral("revenue_title"));
  auto* revenueSub = new Label;
  revenueSub->setObjectName(QStringLiteral("revenue_units"));
  setInk(revenueSub, Ink::Hint);
  auto* revenueValue = boldLabel(QStringLiteral("revenue_total"));
  auto* revenueRow = denseRow(QStringLiteral("revenue_row"), nullptr, revenueTitle, revenueSub, revenueValue);
  revenueRow->layout()->setContentsMargins(4, 8, 4, 4);
  statsColumn->addWidget(revenueRow);
  lowHeading_ = new TintedLabel;
  lowHeading_->setObjectName(QStringLiteral("low_stock"));
  static_cast<TintedLabel*>(lowHeading_)->setColour(kLowRed);
  lowHeading_->setContentsMargins(4, 8, 4, 0);
  statsColumn->addWidget(lowHeading_);
  // The low stock rows have a box of their own, so that show() can empty its layout without
  // touching the heading above.
  auto* lowBox = new QWidget;
  lowRows_ = new QVBoxLayout(lowBox);
  lowRows_->setContentsMargins(0, 0, 0, 0);
  lowRows_->setSpacing(0);
  statsColumn->addWidget(lowBox);
  column->addWidget(new SettingsGroup(QString(), {statsInner}));

  // The products.
  auto* productsInner = new QWidget;
  productsInner->setObjectName(QStringLiteral("products"));
  auto* productsColumn = new QVBoxLayout(productsInner);
  productsColumn->setContentsMargins(12, 10, 12, 14);
  productsColumn->setSpacing(10);
  auto* productsTop = new QHBoxLayout;
  productsHeading_ = boldLabel(QStringLiteral("products_heading"));
  productsTop->addWidget(productsHeading_, 1);
  addProduct_ = new QPushButton;
  addProduct_->setObjectName(QStringLiteral("add_product"));
  addProduct_->setCursor(Qt::PointingHandCursor);
  setLook(addProduct_, Look::TextButton);
  productsTop->addWidget(addProduct_, 0, Qt::AlignRight);
  productsColumn->addLayout(productsTop);
  noProducts_ = new Label;
  noProducts_->setObjectName(QStringLiteral("no_products"));
  noProducts_->setWordWrap(true);
  setInk(noProducts_, Ink::Hint);
  productsColumn->addWidget(noProducts_);
  products_ = new TileGrid(0, 240, 0.7, 10);
  products_->setObjectName(QStringLiteral("product_grid"));
  productsColumn->addWidget(products_);
  column->addWidget(new SettingsGroup(QString(), {productsInner}));
  QObject::connect(addProduct_, &QPushButton::clicked, this, [this] {
    // Opens the product page with the shop's id and no product, which is how a new one differs
    // from an edit. The cards made in show() pass the product as well.
    spawn(openThenReload(openerOf(routes::business::ProductEdit{.shopId = shopId_})), "new product");
  });

  // The actions.
  warehouseRow_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Chevron);
  warehouseRow_->setObjectName(QStringLiteral("warehouse"));
  warehouseRow_->setLeadingWidget(new TileIcon(market_glyph::warehouse, kStockGreen));
  editRow_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Chevron);
  editRow_->setObjectName(QStringLiteral("edit"));
  editRow_->setLeadingWidget(new TileIcon(glyph::edit, kBlue));
  closeRow_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::None);
  closeRow_->setObjectName(QStringLiteral("close"));
  closeRow_->setTitleTone(SettingsRow::Tone::Error);
  column->addWidget(new SettingsGroup(QString(), {warehouseRow_, editRow_, closeRow_}));
  column->addStretch(1);
  // The shop is read from `shown_` at the moment of the press, so the opened page starts from the
  // latest load. Before the first load has succeeded there is no shop to pass on, and the press
  // does nothing.
  warehouseRow_->setHandler([this] {
    if (!shown_) return;
    spawn(openThenReload(openerOf(routes::business::Warehouse{std::get<Shop>(*shown_)})), "warehouse");
  });
  editRow_->setHandler([this] {
    if (!shown_) return;
    spawn(openThenReload(openerOf(routes::business::ShopEdit{std::get<Shop>(*shown_)})), "edit shop");
  });
  closeRow_->setHandler([this] { spawn(requestClose(), "shop close"); });

  // Switches between loading, failure and `content_`. The content is built in full here but holds
  // no data until show() has filled it.
  state_ = new ServerStateView(content_, [this] { reload(); });
  state_->setMinimumHeight(360);
  body()->insertWidget(0, state_);
  followTexts(this, [this, refresh] {
    retext();
    refresh->setIcon(ownerGlyphIcon(glyph::refresh, themeOf(this).text));
    refresh->setIconSize(QSize(24, 24));
  });
  // Loading is announced just for the first load. A later reload() leaves what is on the page in
  // place until its answer arrives.
  state_->showLoading();
  reload();
}

void MyShopScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    reload();
    // The key is dealt with here and not passed on; other keys go to the base class.
    return;
  }
  SettingsPage::keyPressEvent(event);
}

// The number is raised before the load starts, so the load carries the newest one. After two quick
// calls, loads 4 and 5 are both running, `generation_` is 5, and the answer of 4 is dropped in
// whatever order they arrive.
void MyShopScreen::reload() { spawn(load(++generation_), "my shop load"); }

QCoro::Task<void> MyShopScreen::load(int generation) {
  // The page can be closed and deleted while the requests run. The guarded pointer then turns
  // null, which can be tested without touching the page.
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  // The three requests go out together; the page shows all of them or the failure.
  auto shopLoad = api->myShop(shopId_);
  auto statsLoad = api->shopStats(shopId_);
  auto configLoad = api->adsConfig();
  std::exception_ptr failure;
  std::optional<Shop> shop;
  std::optional<ShopStats> stats;
  std::optional<AdsConfig> config;
  // Each request is awaited in a try block of its own, so a failure of one does not keep the
  // others from being waited for. The first failure in the order shop, statistics, settings is
  // kept, whichever request failed earliest in time.
  try {
    shop = co_await shopLoad;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    stats = co_await statsLoad;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    config = co_await configLoad;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // A newer load owns the page; an answer of an older one changes nothing.
  if (!isStillShown(self) || generation != generation_) co_return;
  // Counts finished loads whether they succeeded or failed; those that were overtaken, or whose
  // page is gone, returned before this line.
  ++loadsFinished_;
  if (failure) {
    // After a failed reload the page says so, as after a failed first load: what it showed
    // may no longer be the server's.
    state_->showFailure(failure);
    co_return;
  }
  // With no failure recorded, all three awaits have delivered a value, so the optionals can be
  // read without a test.
  show(Data{std::move(*shop), std::move(*stats), std::move(*config)});
}

void MyShopScreen::show(const Data& data) {
  // Has to come first: showPayment() and retext(), called below, read `shown_` and not the
  // argument.
  shown_ = data;
  const Strings strings = stringsOf(this);
  const auto& [shop, stats, config] = data;

  // Header.
  if (logoBox_->property("url").toString() != shop.logoUrl || logoBox_->layout()->count() == 0) {
    // takeAt() hands over the layout item, which does not own its widget, so the two are deleted
    // separately.
    while (QLayoutItem* item = logoBox_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    auto* logo = new NetImage(shop.logoUrl, NetImage::Fit::Cover, market_glyph::storefront);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setRadius(16);
    logoBox_->layout()->addWidget(logo);
    // The address is remembered so that a reload with an unchanged logo keeps the picture it has.
    // An address never stored reads as empty, the same as that of a shop without a logo; the test
    // for an empty layout makes sure such a shop still gets its placeholder view the first time.
    logoBox_->setProperty("url", shop.logoUrl);
  }
  name_->setText(shop.name);
  // The status is optional. Without one the chip is hidden, and its look is left as it was.
  chip_->setVisible(shop.status.has_value());
  if (shop.status) chip_->setLook(chipOf(*shop.status));
  region_->setText(shop.region);
  // Both parts are needed: a reason left over from an earlier refusal is not shown once the shop
  // has another status. The text itself is written by retext().
  const bool showReason = shop.status == ListingStatus::rejected && shop.rejectReason.has_value();
  reason_->setVisible(showReason);

  // Payment: while the shop owes its fee.
  payment_->setVisible(shop.priceUzs >= 1 && shop.status != ListingStatus::approved);
  // The box is made anew even while its group is hidden, so it matches `shown_`. For the group, a
  // missing status counts as not approved: a price of 50000 without a status shows it, while a
  // price of 0 hides it.
  showPayment();

  // Statistics.
  std::vector<QWidget*> tiles;
  // The figures are made again on every call, because a tile takes its texts in the constructor
  // and has no way to change them. The first shows active products out of all, such as "12 / 15".
  tiles.push_back(new StatTile(
      glyph::box, kBlue, strings.t(u"stat_products"),
      QString::number(stats.activeProducts) + QStringLiteral(" / ") + QString::number(stats.products), {}));
  tiles.push_back(new StatTile(market_glyph::warehouse, kStockGreen, strings.t(u"stat_stock_units"),
                               strings.t(u"units", {{QStringLiteral("n"), QString::number(stats.stockUnits)}}), {}));
  tiles.push_back(new StatTile(glyph::wallet, kViolet, strings.t(u"stat_stock_value"),
                               formatUzs(strings, stats.stockValueUzs), {}));
  tiles.push_back(
      new StatTile(glyph::trendingUp, kAmber, strings.t(u"stat_revenue_30d"), formatUzs(strings, stats.revenue30dUzs),
                   strings.t(u"stat_units_sold", {{QStringLiteral("n"), QString::number(stats.unitsSold30d)}})));
  stats_->setTiles(std::move(tiles));
  lowHeading_->setVisible(!stats.lowStock.empty());
  // Clears the rows of the previous load. The layout items are deleted at once, the row widgets
  // when control is back in the event loop.
  while (QLayoutItem* item = lowRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const auto& [title, stock] : stats.lowStock) {
    auto* name = new ElidedLabel(title);
    name->setObjectName(QStringLiteral("title"));
    setInk(name, Ink::Text);
    // A product that has run out gets words instead of "0 units".
    auto* count = new Label(stock == 0 ? strings.t(u"out_of_stock")
                                       : strings.t(u"units", {{QStringLiteral("n"), QString::number(stock)}}));
    count->setObjectName(QStringLiteral("count"));
    setInk(count, Ink::Secondary);
    QWidget* row = denseRow(QStringLiteral("low_row"), new GlyphView(glyph::warning, kAmber, 22), name, nullptr, count);
    row->layout()->setContentsMargins(4, 6, 4, 6);
    lowRows_->addWidget(row);
  }

  // Products.
  noProducts_->setVisible(shop.products.empty());
  std::vector<QWidget*> cards;
  for (const Product& product : shop.products) {
    // The product is captured by value, so the handler does not depend on `shown_`, which a later
    // load replaces.
    cards.push_back(new OwnerProductCard(product, [this, product] {
      spawn(openThenReload(openerOf(routes::business::ProductEdit{.shopId = shopId_, .product = product})),
            "edit product");
    }));
  }
  products_->setTiles(std::move(cards));
  products_->setVisible(!shop.products.empty());

  // The close row: withdraw a pending request, or ask to close.
  closeRow_->setLeadingWidget(new TileIcon(shop.closeRequested ? glyph::undo : glyph::store, themeOf(this).error));
  // Needed after every load, not just when the language changes: the counts, the prices, the
  // refusal reason and the close row's title come from the data. The content is brought up after
  // it, when its texts are complete.
  retext();
  state_->showContent();
}

// Puts a new payment box in the place of the old one. The box gets its state through the
// constructor, so this is run after a load and also at the start and the end of an upload, when
// `uploadingReceipt_` changes.
void MyShopScreen::showPayment() {
  if (!shown_) return;
  const auto& [shop, stats, config] = *shown_;
  // The column was not kept as a member and is reached through the text above the box.
  auto* column = static_cast<QVBoxLayout*>(payText_->parentWidget()->layout());
  auto* box = new CardPaymentBox(config, shop.priceUzs, shop.hasReceipt, uploadingReceipt_,
                                 [this] { spawn(uploadReceipt(), "shop receipt"); });
  if (payBox_) {
    // The layout hands back the item that held the old box: it is ours to delete.
    delete column->replaceWidget(payBox_, box);
    // Its button may be the one whose press is being handled: it goes once that is over.
    payBox_->hide();
    // Taken out of the page at once, the old box has no parent left that would delete it;
    // deleteLater() does that.
    payBox_->setParent(nullptr);
    payBox_->deleteLater();
  } else {
    column->addWidget(box);
  }
  payBox_ = box;
}

// Writes the fonts and texts that depend on the theme, the language or the loaded data. The first
// part works without data; the rest needs `shown_`. Called by show() and through followTexts().
void MyShopScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(u"biz_my_shop");
  name_->setFont(theme.font(20, QFont::ExtraBold));
  region_->setFont(theme.font(13));
  payment_->setTitle(strings.t(u"shop_pay_title"));
  payText_->setFont(theme.font(14));
  productsHeading_->setFont(theme.font(15, QFont::Bold));
  addProduct_->setText(strings.t(u"biz_add_product"));
  addProduct_->setIcon(ownerGlyphIcon(market_glyph::add, readableAccent(theme, groupCardColor(this))));
  addProduct_->setIconSize(QSize(20, 20));
  noProducts_->setText(strings.t(u"biz_no_products"));
  noProducts_->setFont(theme.font(14));
  lowHeading_->setText(strings.t(u"low_stock"));
  lowHeading_->setFont(theme.font(14, QFont::Bold));
  warehouseRow_->setTitle(strings.t(u"warehouse"));
  warehouseRow_->setSubtitle(strings.t(u"warehouse_history"));
  editRow_->setTitle(strings.t(u"biz_edit_shop"));
  // Found by the object names given in the constructor.
  auto* revenueTitle = content_->findChild<QLabel*>(QStringLiteral("revenue_title"));
  auto* revenueUnits = content_->findChild<QLabel*>(QStringLiteral("revenue_units"));
  auto* revenueTotal = content_->findChild<QLabel*>(QStringLiteral("revenue_total"));
  revenueTitle->setText(strings.t(u"stat_revenue_total"));
  revenueTitle->setFont(theme.font(15));
  revenueUnits->setFont(theme.font(12.5));
  revenueTotal->setFont(theme.font(15, QFont::Bold));
  // Until the first load has succeeded there are no figures or prices to write, so the labels
  // below stay empty.
  if (!shown_) return;
  const auto& [shop, stats, config] = *shown_;
  // Without a reason the old text stays in the label, which show() has hidden in that case.
  if (shop.rejectReason) {
    reason_->setText(strings.t(u"reject_reason", {{QStringLiteral("reason"), *shop.rejectReason}}));
  }
  reason_->setFont(theme.font(13.5));
  payText_->setText(strings.t(u"shop_pay_text", {{QStringLiteral("price"), formatUzs(strings, shop.priceUzs)}}));
  revenueUnits->setText(strings.t(u"stat_units_sold", {{QStringLiteral("n"), QString::number(stats.unitsSoldTotal)}}));
  revenueTotal->setText(formatUzs(strings, stats.revenueTotalUzs));
  productsHeading_->setText(strings.t(u"biz_products") + QStringLiteral(" · ") + QString::number(shop.products.size()));
  // The title follows the same flag that requestClose() tests, so the row offers what a press will
  // do: withdraw the pending request, or ask to close.
  closeRow_->setTitle(strings.t(shop.closeRequested ? u"shop_close_cancel" : u"shop_close"));
  closeRow_->setSubtitle(shop.closeRequested ? strings.t(u"shop_close_pending") : QString());
}

// The opener is taken by value, so it lives in the coroutine for as long as the opened page is
// waited for.
QCoro::Task<void> MyShopScreen::openThenReload(RouteOpener page) {
  QPointer<QWidget> self(this);
  auto opening = page.open(this);
  co_await opening;
  // Whatever the page did, what is shown is the server's again.
  if (isStillShown(self)) reload();
}

QCoro::Task<void> MyShopScreen::requestClose() {
  // `closing_` covers the dialog as well as the request, so a second press does not open a second
  // dialog or send the request twice.
  if (!shown_ || closing_) co_return;
  QPointer<QWidget> self(this);
  // A copy, because a load that finishes during one of the waits below replaces `shown_`.
  const Shop shop = std::get<Shop>(*shown_);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  closing_ = true;
  if (shop.closeRequested) {
    // The function refers to `api` and `shop` by reference. Both are locals of this coroutine and
    // stay alive until the wait is over.
    auto withdrawing = ownerGuard(this, "shop close withdrawal", [&] { return api->cancelShopClose(shop.id); });
    const std::optional<Shop> answer = co_await withdrawing;
    // `closing_` is a member, so it is reset after this test and not before: the page may have
    // been deleted in the meantime.
    if (!isStillShown(self)) co_return;
    closing_ = false;
    // Without an answer the page stays as it was, and the row can be pressed again.
    if (answer) reload();
    co_return;
  }
  auto asking = askCloseReason(this);
  const std::optional<QString> reason = co_await asking;
  if (!isStillShown(self)) co_return;
  if (!reason) {
    // Cancelling the dialog must free the row too, or it would ignore presses from then on.
    closing_ = false;
    co_return;
  }
  // `reason` is known to be set here, and has at least three characters after trimming, since
  // askCloseReason() lets nothing shorter through.
  auto sending = ownerGuard(this, "shop close request", [&] { return api->requestShopClose(shop.id, *reason); });
  const std::optional<Shop> answer = co_await sending;
  if (!isStillShown(self)) co_return;
  closing_ = false;
  if (!answer) co_return;
  // The toast comes before the reload; the row changes to the withdrawal once the new data is
  // shown.
  showToast(this, stringsOf(this).t(u"shop_close_sent"));
  reload();
}

QCoro::Task<void> MyShopScreen::uploadReceipt() {
  if (!shown_ || uploadingReceipt_) co_return;
  QPointer<QWidget> self(this);
  // The id is copied before the first wait, so the receipt goes to the shop that was shown when
  // the button was pressed.
  const QString shopId = std::get<Shop>(*shown_).id;
  auto picking = pickGalleryImage(this, 90, 2000);
  const std::optional<QString> path = co_await picking;
  // No file was chosen, or the page is gone. The upload flag is not set yet, so there is nothing
  // to undo.
  if (!path || !isStillShown(self)) co_return;
  // The file is checked before anything is sent. A refusal comes back as the key of the text that
  // explains it, and the upload does not start.
  if (const auto refused = receiptUploadRefusal(*path)) {
    showToast(this, stringsOf(this).t(*refused));
    co_return;
  }
  uploadingReceipt_ = true;
  // Made anew with the flag set, so that the box shows the upload in progress.
  showPayment();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  auto uploading = ownerGuard(this, "shop receipt upload", [&] { return api->uploadShopReceipt(shopId, *path); });
  const std::optional<Shop> answer = co_await uploading;
  if (!isStillShown(self)) co_return;
  // Reset whether or not the upload succeeded, and before showPayment(), which passes the flag on
  // to the new box.
  uploadingReceipt_ = false;
  showPayment();
  // After a failure the box is back to how it was: whether a receipt exists is read from `shown_`,
  // which an upload does not change. A success becomes visible through the reload below.
  if (!answer) co_return;
  showToast(this, stringsOf(this).t(u"ad_receipt_sent"));
  reload();
}

}  // namespace norvel
