/*
 * Shows a shop's stock movements as a paged history and records new ones through a bottom sheet.
 * The page asks for the history in pages, each starting from the id of the last movement held, and
 * a generation counter lets only the latest request change the list. The sheet collects product,
 * kind, quantity, price and note, sends them once, and closes with true on success, which makes
 * the page load its history again from the top. Both widgets keep their state in plain members and
 * bring what is visible into line with it in one method, refresh() for the sheet and rebuild() for
 * the page, to be called after every change.
 */
#include "app/features/market/warehouse_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/business_widgets.h"
#include "app/features/market/market_views.h"
#include "app/features/market/owner_widgets.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <array>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon in = Icon::ArrowSouth, sale = Icon::CartCheckout, stockReturn = Icon::ClipboardReturn,
               adjust = Icon::Tune, more = Icon::ExpandMore;
}  // namespace glyph

// How one kind of movement looks. The same row feeds the badge and subtitle of a tile and the chip
// in the sheet, so the two cannot drift apart.
struct KindLook {
  StockKind kind;
  const char16_t* labelKey;
  QColor colour;
  Icon glyph;
};

// The order of the rows is the order of the chips in the sheet, and chips_ is matched to this
// table by index. A new kind needs a row here to get a chip.
const std::array<KindLook, 4>& kinds() {
  static const std::array<KindLook, 4> table = {{
      {StockKind::stockIn, u"stock_in", QColor::fromRgb(0x13B88A), glyph::in},
      {StockKind::sale, u"stock_sale", QColor::fromRgb(0x3D8BFF), glyph::sale},
      {StockKind::stockReturn, u"stock_return", QColor::fromRgb(0xF5A623), glyph::stockReturn},
      {StockKind::adjust, u"stock_adjust", QColor::fromRgb(0x8E8E93), glyph::adjust},
  }};
  return table;
}

const KindLook& lookOf(StockKind kind) {
  for (const KindLook& look : kinds()) {
    if (look.kind == kind) return look;
  }
  // A kind without a row borrows the look of the first one, so callers can hold the reference
  // without checking it.
  return kinds()[0];
}

// The quantity as the history shows it: "+" before a number above 0.
QString quantityText(std::int64_t quantity) {
  // A negative number brings its own minus and 0 stays bare: 5 gives "+5", -3 gives "-3".
  return quantity > 0 ? QStringLiteral("+") + QString::number(quantity) : QString::number(quantity);
}

// One movement on a rounded card: the kind's badge, the product, what and when, the quantity.
class MovementTile final : public QWidget {
 public:
  MovementTile(const StockMovement& movement, const Strings& strings) : movement_(movement) {
    setObjectName(QStringLiteral("movement"));
    auto* row = new QHBoxLayout(this);
    // Inside the card (12 from the tile's sides), right of the badge painted at 26.
    row->setContentsMargins(26, 10, 26, 10);
    row->setSpacing(12);
    // Keeps the 40 pixels of the badge free; it is painted, not a widget, so the layout does not
    // know about it.
    row->addSpacing(40);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new ElidedLabel(movement.productTitle);
    title_->setObjectName(QStringLiteral("title"));
    setInk(title_, Ink::Text);
    column->addWidget(title_);
    // Only the parts that exist are joined, so a missing date or an empty note leaves no stray
    // separator.
    QStringList parts = {kindLabel(strings, movement.kind)};
    if (movement.createdAt) parts.append(movement.createdAt->toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    if (!movement.note.isEmpty()) parts.append(movement.note);
    subtitle_ = new Label(parts.join(QStringLiteral(" · ")));
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setWordWrap(true);
    setInk(subtitle_, Ink::Hint);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    auto* end = new QVBoxLayout;
    end->setSpacing(0);
    quantity_ = new TintedLabel(quantityText(movement.quantity));
    quantity_->setObjectName(QStringLiteral("quantity"));
    quantity_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    end->addWidget(quantity_, 0, Qt::AlignRight);
    // Without a price no label is made and price_ stays null, which the theme callback below has
    // to check.
    if (movement.unitPriceUzs > 0) {
      price_ = new Label(formatUzs(strings, movement.unitPriceUzs));
      price_->setObjectName(QStringLiteral("unit_price"));
      setInk(price_, Ink::Hint);
      end->addWidget(price_, 0, Qt::AlignRight);
    }
    row->addLayout(end);
    followTheme(this, [this](const Theme& theme) {
      title_->setFont(theme.font(15, QFont::DemiBold));
      subtitle_->setFont(theme.font(12.5));
      // Room for two lines and 2 spare pixels, so a long note cannot stretch the tile. It is
      // measured from the font set just above and must follow it: a line spacing of 15 gives 32.
      subtitle_->setMaximumHeight(2 * QFontMetrics(subtitle_->font()).lineSpacing() + 2);
      quantity_->setFont(theme.font(18, QFont::ExtraBold));
      // Only a number above 0 is green; 0 takes the error colour along with the negative ones.
      quantity_->setColour(movement_.quantity > 0 ? kStockGreen : theme.error);
      if (price_) price_->setFont(theme.font(11.5));
    });
  }
  const StockMovement& movement() const { return movement_; }
  QString subtitle() const { return subtitle_->text(); }
  QString quantity() const { return quantity_->text(); }
  QColor quantityColour() const { return quantity_->colour(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The rows have no spacing of their own; the 4 pixels left free above and below each card make
    // a gap of 8 between neighbours.
    card.addRoundedRect(QRectF(rect()).adjusted(12, 4, -12, -4), 14, 14);
    p.fillPath(card, groupCardColor(this));
    const KindLook& look = lookOf(movement_.kind);
    // Centred on the tile's height, which varies with the subtitle: a tile 80 high puts the badge
    // at 20 to 60. The left edge matches the layout's margin of 26.
    const QRectF badge(26, height() / 2.0 - 20, 40, 40);
    QColor fill = look.colour;
    fill.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(badge);
    paintGlyph(p, look.glyph, badge.adjusted(9, 9, -9, -9), look.colour);
  }

 private:
  // A copy of its own, because the page clears and refills its list while tiles that point at the
  // old movements may still exist.
  StockMovement movement_;
  ElidedLabel* title_;
  QLabel* subtitle_;
  TintedLabel* quantity_;
  QLabel* price_ = nullptr;
};

// A single glyph in a softened accent colour. The theme is looked up at each paint, so a repaint
// is enough to follow a change of theme.
class GlyphPicture final : public QWidget {
 public:
  GlyphPicture(Icon glyph, int side) : glyph_(glyph) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = themeOf(this).accent;
    colour.setAlphaF(0.6);
    paintGlyph(p, glyph_, QRectF(rect()), colour);
  }

 private:
  Icon glyph_;
};

QString productEntry(const Strings& strings, const Product& product) {
  return product.title + QStringLiteral(" · ") +
         strings.t(u"units", {{QStringLiteral("n"), QString::number(product.stock)}});
}

}  // namespace

QString kindLabel(const Strings& strings, StockKind kind) { return strings.t(lookOf(kind).labelKey); }

// ---- the movement sheet ---------------------------------------------------------------------

MovementSheet::MovementSheet(ProviderContainer& container, const QWidget* context, std::vector<Product> products)
    : container_(container), products_(std::move(products)) {
  setObjectName(QStringLiteral("movement_sheet"));
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(14);
  auto* heading = new Label(strings.t(u"stock_add"));
  heading->setObjectName(QStringLiteral("heading"));
  heading->setFont(theme.font(18, QFont::Bold));
  setInk(heading, Ink::Text);
  column->addWidget(heading);

  auto* productCaption = new Label(strings.t(u"stock_product"));
  productCaption->setFont(theme.font(theme.typography.bodySmall));
  setInk(productCaption, Ink::Secondary);
  productBox_ = new QComboBox;
  productBox_->setObjectName(QStringLiteral("product"));
  productBox_->setAccessibleName(strings.t(u"stock_product"));
  productBox_->setMinimumHeight(theme.controlHeight);
  // The box asks for a width of about 12 characters instead of its longest entry, so a long
  // product title does not widen the sheet.
  productBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  productBox_->setMinimumContentsLength(12);
  // Entries go in unsorted and unfiltered: the index in the box is used directly as the index in
  // products_.
  for (const Product& product : products_) productBox_->addItem(productEntry(strings, product));
  auto* productColumn = new QVBoxLayout;
  productColumn->setSpacing(4);
  productColumn->addWidget(productCaption);
  productColumn->addWidget(productBox_);
  column->addLayout(productColumn);
  // activated comes only from the user's choice, so the setCurrentIndex() in chooseProduct() does
  // not call back into it.
  QObject::connect(productBox_, &QComboBox::activated, this, [this](int index) { chooseProduct(index); });

  std::vector<QWidget*> chipWidgets;
  for (const KindLook& look : kinds()) {
    auto* chip = new QPushButton(ownerGlyphIcon(look.glyph, look.colour), strings.t(look.labelKey));
    chip->setObjectName(QStringLiteral("kind"));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setIconSize(QSize(18, 18));
    chip->setMinimumHeight(36);
    setLook(chip, Look::OutlinedButton);
    const StockKind kind = look.kind;
    // Uses clicked rather than toggled: refresh() sets the checked states itself and must not
    // trigger another setKind(). A click on the chip already chosen would uncheck it, and the
    // refresh() that follows checks it again.
    QObject::connect(chip, &QPushButton::clicked, this, [this, kind] { setKind(kind); });
    // Must stay in step with kinds(), one chip for each row, as refresh() and kindChip() pair them
    // by index.
    chips_.push_back(chip);
    chipWidgets.push_back(chip);
  }
  column->addWidget(new FlowRow(chipWidgets, 8));

  directionRow_ = new QWidget;
  auto* directionLayout = new QHBoxLayout(directionRow_);
  directionLayout->setContentsMargins(0, 0, 0, 0);
  directionLayout->setSpacing(0);
  plus_ = new QPushButton(strings.t(u"stock_direction_plus"));
  plus_->setObjectName(QStringLiteral("direction_plus"));
  minus_ = new QPushButton(strings.t(u"stock_direction_minus"));
  minus_->setObjectName(QStringLiteral("direction_minus"));
  // Makes the two buttons exclusive, so one of them stays checked once a direction has been set.
  auto* group = new QButtonGroup(directionRow_);
  for (QPushButton* button : {plus_, minus_}) {
    button->setCheckable(true);
    button->setMinimumHeight(38);
    button->setCursor(Qt::PointingHandCursor);
    setLook(button, Look::OutlinedButton);
    group->addButton(button);
    directionLayout->addWidget(button, 1);
  }
  QObject::connect(plus_, &QPushButton::clicked, this, [this] { setDirection(1); });
  QObject::connect(minus_, &QPushButton::clicked, this, [this] { setDirection(-1); });
  column->addWidget(directionRow_);

  // Digits only, so no sign can be typed; the direction travels separately. Eleven digits reach
  // 99,999,999,999, more than 32 bits hold, which is why the amounts are read as 64-bit numbers.
  quantity_ = new FormField(QStringLiteral("quantity"), {.maxLength = 11, .digitsOnly = true});
  quantity_->setCaption(strings.t(u"stock_quantity"));
  quantity_->setText(QStringLiteral("1"));
  column->addWidget(quantity_);
  price_ = new FormField(QStringLiteral("unit_price"), {.maxLength = 11, .digitsOnly = true});
  price_->setCaption(strings.t(u"stock_unit_price"));
  column->addWidget(price_);
  note_ = new FormField(QStringLiteral("note"), {.maxLength = 200});
  note_->setCaption(strings.t(u"stock_note"));
  column->addWidget(note_);
  error_ = new Label;
  error_->setObjectName(QStringLiteral("error"));
  error_->setWordWrap(true);
  error_->setFont(theme.font(13));
  setInk(error_, Ink::Error);
  error_->setVisible(false);
  column->addWidget(error_);
  done_ = new BusyButton;
  done_->setObjectName(QStringLiteral("done"));
  done_->setText(strings.t(u"done"));
  done_->setMinimumHeight(48);
  done_->setCursor(Qt::PointingHandCursor);
  column->addWidget(done_);
  QObject::connect(done_, &QPushButton::clicked, this, [this] { spawn(submit(), "stock movement"); });
  // Fills in the price of the first product, so the price agrees with the box from the start. With
  // no products nothing is chosen and submit() returns at once.
  if (!products_.empty()) chooseProduct(0);
  // Has to come last, since it touches the chips, both direction buttons, the price and the done
  // button.
  refresh();
}

QPushButton* MovementSheet::kindChip(StockKind kind) const {
  for (std::size_t i = 0; i < kinds().size(); ++i) {
    if (kinds()[i].kind == kind) return chips_[i];
  }
  return nullptr;
}

// 0 counts as minus here, the same way setDirection() treats it.
QPushButton* MovementSheet::directionButton(int direction) const { return direction > 0 ? plus_ : minus_; }

void MovementSheet::setKind(StockKind kind) {
  kind_ = kind;
  refresh();
}

void MovementSheet::setDirection(int direction) {
  // Any number is reduced to its sign, so what goes to the server is 1 or -1.
  direction_ = direction > 0 ? 1 : -1;
  refresh();
}

void MovementSheet::chooseProduct(int index) {
  // product_ is later used as an index without another check, so a bad index must not get past
  // this point.
  if (index < 0 || index >= static_cast<int>(products_.size())) return;
  product_ = index;
  productBox_->setCurrentIndex(index);
  // The unit price follows the product chosen, over whatever was typed.
  price_->setText(QString::number(products_[static_cast<std::size_t>(index)].priceUzs));
}

// Brings the controls into line with kind_, direction_ and saving_. It only reads these, so it can
// be called again at any time.
void MovementSheet::refresh() {
  for (std::size_t i = 0; i < kinds().size(); ++i) chips_[i]->setChecked(kinds()[i].kind == kind_);
  directionRow_->setVisible(kind_ == StockKind::adjust);
  plus_->setChecked(direction_ > 0);
  // The order of the two calls does not matter: an exclusive group ignores the unchecking of its
  // checked button, and checking the other one then releases it.
  minus_->setChecked(direction_ < 0);
  // Hiding the price keeps its text, so switching to another kind and back does not lose what was
  // typed.
  price_->setVisible(kind_ == StockKind::sale || kind_ == StockKind::stockReturn);
  done_->setBusy(saving_);
  done_->setEnabled(!saving_);
}

// Sends what the sheet holds. Everything the request needs is copied into locals before the wait,
// as the fields stay editable meanwhile.
QCoro::Task<void> MovementSheet::submit() {
  // One movement per press: a press while it is sent records nothing more.
  if (saving_ || products_.empty()) co_return;
  const std::int64_t quantity = typedWholeNumber(quantity_->text()).value_or(0);
  // Text that gives no number counts as 0 and ends here, before saving_ is set, so the button
  // remains usable.
  if (quantity <= 0) co_return;
  // The sheet can be closed while the request runs; after the wait this pointer is checked before
  // any member is touched.
  QPointer<QWidget> self(this);
  saving_ = true;
  error_->setVisible(false);
  refresh();
  const bool priced = kind_ == StockKind::sale || kind_ == StockKind::stockReturn;
  // For the other two kinds the hidden field still holds the product's price, so 0 is sent instead
  // of that leftover.
  const std::int64_t unitPrice = priced ? typedWholeNumber(price_->text()).value_or(0) : 0;
  const QString productId = products_[static_cast<std::size_t>(product_)].id;
  const StockKind kind = kind_;
  const int direction = direction_;
  const QString note = note_->text().trimmed();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  auto moving = attempt(this, "stock movement",
                        [&] { return api->moveStock(productId, direction, kind, note, quantity, unitPrice); });
  const Attempt<Product> outcome = co_await moving;
  // Past this check the members may be used again; when the sheet is gone even resetting saving_
  // would write to a destroyed object.
  if (!isStillShown(self)) co_return;
  saving_ = false;
  refresh();
  if (outcome) {
    // The true is the result addMovement() waits for; it tells the page to reload.
    Navigator::close(this, true);
    co_return;
  }
  // Everything entered stays; a refusal of the quantity shows under it.
  if (outcome.code == u"STOCK_NOT_ENOUGH" || outcome.code == u"VALIDATION_FAILED") {
    quantity_->setError(outcome.text);
  } else {
    error_->setText(outcome.text);
    error_->setVisible(true);
  }
}

// ---- the page -------------------------------------------------------------------------------

WarehouseScreen::WarehouseScreen(ProviderContainer& container, const QWidget* context, Shop shop)
    : SettingsPage(PageTitle(), context), container_(container), shop_(std::move(shop)) {
  setObjectName(QStringLiteral("WarehouseScreen"));
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("history"));
  auto* column = new QVBoxLayout(list_);
  // The 88 at the bottom lets the last row scroll clear of the add button, which covers 48 + 20 =
  // 68 pixels there.
  column->setContentsMargins(0, 6, 0, 88);
  column->setSpacing(0);
  auto* spinnerBox = new QWidget;
  auto* spinnerColumn = new QVBoxLayout(spinnerBox);
  spinnerColumn->setContentsMargins(0, 120, 0, 0);
  spinner_ = new BusySpinner;
  spinner_->setObjectName(QStringLiteral("loading"));
  spinner_->setMinimumSize(48, 48);
  spinnerColumn->addWidget(spinner_, 0, Qt::AlignCenter);
  column->addWidget(spinnerBox);
  // From here on spinner_ means the box around the spinner, so that hiding it also takes away the
  // 120 pixels of space above.
  spinner_ = spinnerBox;
  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("empty"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(32, 100, 32, 24);
  emptyColumn->setSpacing(12);
  emptyColumn->addWidget(new GlyphPicture(market_glyph::warehouse, 72), 0, Qt::AlignHCenter);
  emptyText_ = new Label;
  emptyText_->setObjectName(QStringLiteral("empty_text"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  setInk(emptyText_, Ink::Hint);
  emptyColumn->addWidget(emptyText_);
  column->addWidget(empty_);
  // The tiles get a box of their own, so rebuild() can append and remove them without minding the
  // widgets above and below.
  auto* rowsBox = new QWidget;
  rows_ = new QVBoxLayout(rowsBox);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  column->addWidget(rowsBox);
  moreRow_ = new QWidget;
  moreRow_->setObjectName(QStringLiteral("more_row"));
  auto* moreLayout = new QHBoxLayout(moreRow_);
  moreLayout->setContentsMargins(0, 8, 0, 8);
  auto* moreSpinner = new BusySpinner;
  moreSpinner->setFixedSize(44, 44);
  moreSpinner_ = moreSpinner;
  moreLayout->addWidget(moreSpinner_, 0, Qt::AlignCenter);
  moreButton_ = new QPushButton;
  moreButton_->setObjectName(QStringLiteral("more"));
  moreButton_->setFixedSize(44, 44);
  moreButton_->setCursor(Qt::PointingHandCursor);
  moreButton_->setIconSize(QSize(24, 24));
  moreLayout->addWidget(moreButton_, 0, Qt::AlignCenter);
  column->addWidget(moreRow_);
  QObject::connect(moreButton_, &QPushButton::clicked, this, [this] { loadMore(); });
  column->addStretch(1);
  body()->insertWidget(0, list_);

  // A child of the page and not of the list, so it floats in the corner while the history scrolls
  // under it.
  add_ = new QPushButton(this);
  add_->setObjectName(QStringLiteral("add"));
  add_->setCursor(Qt::PointingHandCursor);
  add_->setMinimumHeight(48);
  add_->setIconSize(QSize(22, 22));
  // A movement needs a product; addMovement() keeps the same rule for itself.
  add_->setVisible(!shop_.products.empty());
  QObject::connect(add_, &QPushButton::clicked, this, [this] { spawn(addMovement(), "stock movement"); });
  followTexts(this, [this] { retext(); });
  loadMore(true);
}

void WarehouseScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(strings.t(u"warehouse") + QStringLiteral(" · ") + shop_.name);
  emptyText_->setText(strings.t(u"stock_empty"));
  emptyText_->setFont(theme.font(15));
  add_->setText(strings.t(u"stock_add"));
  add_->setFont(theme.font(15, QFont::DemiBold));
  add_->setIcon(ownerGlyphIcon(market_glyph::add, theme.onAccent));
  moreButton_->setToolTip(plainToolTip(strings.t(u"more")));
  moreButton_->setIcon(ownerGlyphIcon(glyph::more, readableAccent(theme, theme.page)));
  setLook(moreButton_, Look::OutlinedButton);
  add_->adjustSize();
  // The hint plus 24, but at least 160: a hint of 120 gives 160, one of 150 gives 174.
  add_->resize(std::max(add_->sizeHint().width() + 24, 160), 48);
  // The width of the button may just have changed, so it is placed again. The null event marks a
  // call that is no real resize, and the base class is then left out.
  resizeEvent(nullptr);
  rebuild();
}

void WarehouseScreen::resizeEvent(QResizeEvent* event) {
  if (event) SettingsPage::resizeEvent(event);
  add_->move(width() - add_->width() - 20, height() - add_->height() - 20);
  // Keeps the button above siblings that would otherwise cover it.
  add_->raise();
}

// Starts a request for the next page, or for the first one with reset. A reset leaves the old rows
// in place until its answer is there, so the list does not flash empty.
void WarehouseScreen::loadMore(bool reset) {
  loading_ = true;
  std::optional<std::int64_t> before;
  // The next page is asked for relative to the last movement held; without a value the server is
  // asked for the start of the history.
  if (!reset && !movements_.empty()) before = movements_.back().id;
  rebuild();
  // Raising the counter here makes the answers of all earlier requests stale, whatever order they
  // arrive in.
  spawn(load(++generation_, reset, before), "stock history");
}

// The lambda refers to locals of this coroutine, which live on in its frame until the awaited
// request is done.
QCoro::Task<void> WarehouseScreen::load(int generation, bool reset, std::optional<std::int64_t> before) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  const QString shopId = shop_.id;
  auto asking = ownerGuard(this, "stock history", [&] { return api->stockHistory(shopId, before); });
  std::optional<std::vector<StockMovement>> page = co_await asking;
  // A newer load (a reset after a movement) owns the list; this answer is dropped.
  if (!isStillShown(self) || generation != generation_) co_return;
  // Set only after the generation check: a dropped answer must not hide the spinner of the newer
  // request still running.
  loading_ = false;
  ++loadsFinished_;
  // Without a page the rows and more_ stay as they were, so the button for more comes back and the
  // same page can be asked for again.
  if (page) {
    if (reset) movements_.clear();
    // A full page is taken to mean that more follows. If the history ends exactly there, the next
    // request brings an empty page and this turns false.
    more_ = static_cast<int>(page->size()) >= kPageSize;
    for (StockMovement& movement : *page) movements_.push_back(std::move(movement));
  }
  rebuild();
}

// Derives what is visible from movements_, loading_ and more_, and creates only the tiles that are
// lacking.
void WarehouseScreen::rebuild() {
  const Strings strings = stringsOf(this);
  spinner_->setVisible(movements_.empty() && loading_);
  empty_->setVisible(movements_.empty() && !loading_);
  // Tiles of movements already shown stay; a reset list is built again.
  const bool same =
      tiles_.size() <= movements_.size() &&
      std::equal(tiles_.begin(), tiles_.end(), movements_.begin(), [](QWidget* tile, const StockMovement& m) {
        // The cast holds because only MovementTile objects are put into tiles_. The size test
        // before it is needed, as std::equal would otherwise read past the end of a shorter
        // movements_.
        return static_cast<MovementTile*>(tile)->movement().id == m.id;
      });
  // Tiles 3, 2, 1 against movements 3, 2, 1, 0 are a matching start and stay; against 4, 3, 2 the
  // first pair already differs and all of them go.
  if (!same) {
    for (QWidget* tile : tiles_) {
      rows_->removeWidget(tile);
      tile->hide();
      // Deletion waits for the event loop, so the tile is taken out of the layout and hidden first
      // and does not show beside its replacement.
      tile->deleteLater();
    }
    tiles_.clear();
  }
  // Starts after the tiles kept, or at 0 when they were just cleared.
  for (std::size_t i = tiles_.size(); i < movements_.size(); ++i) {
    auto* tile = new MovementTile(movements_[i], strings);
    rows_->addWidget(tile);
    tiles_.push_back(tile);
  }
  moreRow_->setVisible(!movements_.empty() && more_);
  // Spinner and button take turns, so while a page is loading there is no button to ask for it
  // twice.
  moreSpinner_->setVisible(loading_);
  moreButton_->setVisible(!loading_);
}

QCoro::Task<void> WarehouseScreen::addMovement() {
  if (shop_.products.empty()) co_return;
  QPointer<QWidget> self(this);
  auto* sheet = new MovementSheet(container_, this, shop_.products);
  auto recording = showBottomSheet<bool>(this, sheet);
  const std::optional<bool> recorded = co_await recording;
  // A sheet that was dismissed gives no value or false; nothing was recorded then and the history
  // needs no reload.
  if (!isStillShown(self) || !recorded || !*recorded) co_return;
  // Loads from the top, because the movement just recorded is not among the rows held and paging
  // on from the last one would not bring it.
  loadMore(true);
}

}  // namespace norvel
