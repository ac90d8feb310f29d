/*
 * Loads one shop by its id and shows it as a header, a strip of category chips and a grid of
 * products. The constructor builds the widgets empty and starts load(), whose answer goes one of
 * three ways: a 404 to the unavailable page, another failure to the state view, a shop to show().
 * show() keeps the shop in shop_, and choosing a chip then filters that copy without a new
 * request. chips_ and categories_ run in parallel, shifted by one, because the first chip stands
 * for all products.
 */
#include "app/features/market/shop_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/market/market_views.h"
#include "app/features/market/product_grid.h"
#include "app/routes/business.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/destinations.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace norvel {

// The type behind an exception_ptr can be seen only by throwing it again. A null pointer, an
// ApiException with another status such as 500, and an exception of another type all give false.
bool isNotFound(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.status() == 404;
  } catch (...) {
    return false;
  }
}

// The base class takes the title from name before the member list moves name away. The container
// is held by reference and has to outlive the page.
ShopScreen::ShopScreen(ProviderContainer& container, QString shopId, QString name, const QWidget* context)
    : SettingsPage(PageTitle::fixed(name), context),
      container_(container),
      shopId_(std::move(shopId)),
      name_(std::move(name)) {
  setObjectName(QStringLiteral("ShopScreen"));
  auto* content = new QWidget;
  stack_ = new QStackedLayout(content);
  page_ = new QWidget;
  column_ = new QVBoxLayout(page_);
  column_->setContentsMargins(16, 16, 16, 24);
  column_->setSpacing(8);

  logo_ = new NetImage(QString(), NetImage::Fit::Cover, market_glyph::storefront);
  logo_->setObjectName(QStringLiteral("shop_logo"));
  logo_->setFixedSize(96, 96);
  logo_->setRadius(24);
  column_->addWidget(logo_, 0, Qt::AlignHCenter);
  nameLabel_ = new Label;
  nameLabel_->setObjectName(QStringLiteral("shop_name"));
  nameLabel_->setAlignment(Qt::AlignCenter);
  nameLabel_->setWordWrap(true);
  setInk(nameLabel_, Ink::Text);
  column_->addWidget(nameLabel_);
  meta_ = new Label;
  meta_->setObjectName(QStringLiteral("shop_meta"));
  meta_->setAlignment(Qt::AlignCenter);
  meta_->setWordWrap(true);
  setInk(meta_, Ink::Hint);
  column_->addWidget(meta_);
  description_ = new Label;
  description_->setObjectName(QStringLiteral("shop_description"));
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  setInk(description_, Ink::Secondary);
  column_->addWidget(description_);
  contactsBox_ = new QVBoxLayout;
  contactsBox_->setContentsMargins(0, 6, 0, 6);
  column_->addLayout(contactsBox_);

  auto* stripArea = new QScrollArea;
  stripArea->setObjectName(QStringLiteral("category_strip"));
  stripArea->setFrameShape(QFrame::NoFrame);
  stripArea->setWidgetResizable(true);
  // Hiding the bar does not switch it off: it keeps its range and value, which eventFilter() reads
  // and moves.
  stripArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // A mouse wheel turns the strip sideways.
  stripArea->viewport()->installEventFilter(this);
  stripArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripArea->setFixedHeight(44);
  stripArea->viewport()->setAutoFillBackground(false);
  auto* chips = new QWidget;
  chips->setAutoFillBackground(false);
  chipRow_ = new QHBoxLayout(chips);
  chipRow_->setContentsMargins(0, 4, 0, 4);
  chipRow_->setSpacing(8);
  // The stretch stays last and pushes the chips to the left; show() inserts them in front of it.
  chipRow_->addStretch(1);
  stripArea->setWidget(chips);
  strip_ = stripArea;
  column_->addWidget(strip_);

  grid_ = new ProductGrid;
  // The index counts the products the grid shows now, not those of the shop: with a category
  // chosen, 0 is the first product of that category. The product is therefore looked up in the
  // grid's own list, after a check of the range.
  grid_->setOnTap([this](int index) {
    const auto& shown = grid_->products();
    if (index >= 0 && index < static_cast<int>(shown.size())) spawn(openProduct(shown[index]), "open product");
  });
  column_->addWidget(grid_);
  noProducts_ = new Label;
  noProducts_->setObjectName(QStringLiteral("no_products"));
  noProducts_->setAlignment(Qt::AlignCenter);
  noProducts_->setWordWrap(true);
  noProducts_->setContentsMargins(0, 32, 0, 32);
  setInk(noProducts_, Ink::Hint);
  column_->addWidget(noProducts_);
  column_->addStretch(1);
  stack_->addWidget(page_);

  unavailable_ = new GlyphMessage(market_glyph::storefront);
  unavailable_->setObjectName(QStringLiteral("shop_unavailable"));
  stack_->addWidget(unavailable_);

  state_ = new ServerStateView(content, nullptr);
  state_->retryButton()->hide();
  state_->setMinimumHeight(360);
  body()->insertWidget(0, state_);
  followTexts(this, [this] { retext(); });
  // The loading view has to come first, because a QCoro task runs at once up to its first real
  // wait and might already have put its answer on the screen.
  state_->showLoading();
  spawn(load(), "shop load");
}

// Turns a wheel step over the strip into half its size in pixels: -120 moves the strip 60 to the
// right, and a sideways delta wins over a vertical one. When all chips fit, the maximum is 0 and
// the event passes on, so that the page can scroll instead. The cast holds because strip_ is given
// only the scroll area.
bool ShopScreen::eventFilter(QObject* watched, QEvent* event) {
  auto* strip = static_cast<QScrollArea*>(strip_);
  if (event->type() == QEvent::Wheel && watched == strip->viewport()) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
    QScrollBar* bar = strip->horizontalScrollBar();
    if (bar->maximum() > 0) {
      bar->setValue(bar->value() - delta / 2);
      return true;
    }
  }
  return SettingsPage::eventFilter(watched, event);
}

// Both tests are needed, as the stack has a current page even while the state view shows loading
// or a failure over it.
bool ShopScreen::showsUnavailable() const {
  return state_->shown() == ServerStateView::Shown::Content && stack_->currentWidget() == unavailable_;
}

// Turns a thrown error into a value, so that the caller can branch on it without a try block.
// Either shop or failure is set, not both. The id is taken by value because it has to last through
// the wait.
QCoro::Task<ShopLoad> loadShop(ProviderContainer& container, QString id) {
  const std::shared_ptr<VelqApi> api = container.read(velqApiProvider);
  ShopLoad out;
  try {
    out.shop = co_await api->shop(id);
  } catch (...) {
    out.failure = std::current_exception();
  }
  co_return out;
}

QCoro::Task<void> ShopScreen::load() {
  QPointer<QWidget> self(this);
  auto loading = loadShop(container_, shopId_);
  ShopLoad answer = co_await loading;
  // The page may have been closed or deleted during the wait, so this comes before the first use
  // of a member.
  if (!isStillShown(self)) co_return;
  const std::exception_ptr failure = answer.failure;
  const std::optional<Shop>& shop = answer.shop;
  if (isNotFound(failure)) {
    // The page of the stack is chosen before the state view uncovers it, so the empty shop page
    // does not show first.
    stack_->setCurrentWidget(unavailable_);
    state_->showContent();
    co_return;
  }
  if (failure) {
    state_->showFailure(failure);
    co_return;
  }
  // There is no failure at this point, so loadShop() has set the shop and the dereference holds.
  show(*shop);
}

// The order matters: shop_ is set first because retext() and showProducts() read it, the chips
// have to exist before retext() labels them, and the page is uncovered last, once it is complete.
void ShopScreen::show(const Shop& shop) {
  shop_ = shop;
  logo_->setUrl(shop.logoUrl);
  description_->setVisible(!shop.description.trimmed().isEmpty());
  // The buttons are made for one shop, so an earlier set is taken out and deleted rather than
  // given the new one.
  if (contacts_ != nullptr) {
    contactsBox_->removeWidget(contacts_);
    delete contacts_;
  }
  contacts_ = new ContactButtons(shop, u"shop_contact_tg", 44);
  contactsBox_->addWidget(contacts_);

  categories_ = categoriesOf(shop.products);
  strip_->setVisible(!categories_.empty());
  // Deleting a widget also takes it out of its layout; the clear() that follows drops the dangling
  // pointers before new chips are added.
  for (ChoiceChip* chip : chips_) delete chip;
  chips_.clear();
  if (!categories_.empty()) {
    // The empty code in front stands for all products. Two categories a and b give three chips,
    // with a at chips_[1] and categories_[0].
    std::vector<QString> codes{QString()};
    codes.insert(codes.end(), categories_.begin(), categories_.end());
    for (const QString& code : codes) {
      auto* chip = new ChoiceChip(QString());
      chip->setObjectName(code.isEmpty() ? QStringLiteral("chip_all") : QStringLiteral("chip_") + code);
      // The code is captured by value, since codes ends with this block while the chip lives on.
      QObject::connect(chip, &QAbstractButton::clicked, this, [this, code] { selectCategory(code); });
      chipRow_->insertWidget(static_cast<int>(chips_.size()), chip);
      chips_.push_back(chip);
    }
  }
  retext();
  showProducts();
  stack_->setCurrentWidget(page_);
  state_->showContent();
}

// The code is not checked against the categories: one that no product has hides the grid and shows
// the note. Chosen before the shop has arrived, it is only stored, and show() applies it later.
void ShopScreen::selectCategory(const QString& code) {
  selected_ = code;
  showProducts();
}

void ShopScreen::showProducts() {
  if (!shop_) return;
  std::vector<Product> shown;
  for (const Product& product : shop_->products) {
    if (selected_.isEmpty() || product.category == selected_) shown.push_back(product);
  }
  // Each chip is set anew, so exactly what selected_ says is marked, whatever the click did to the
  // chip. With categories a and b and b selected, chips_[2] is checked because categories_[1]
  // matches.
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    chips_[i]->setChecked(i == 0 ? selected_.isEmpty() : categories_[i - 1] == selected_);
  }
  grid_->setVisible(!shown.empty());
  noProducts_->setVisible(shown.empty());
  // The list is moved away here, so the two tests for emptiness have to stand above.
  grid_->setProducts(std::move(shown));
}

// Also works before the shop has arrived: then it sets the title, the fonts and the fixed texts
// only. The name passed in wins as the title, and the shop's own name is used when that one is
// empty.
void ShopScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(name_.isEmpty() && shop_ ? shop_->name : name_);
  nameLabel_->setFont(theme.font(22, QFont::Bold));
  meta_->setFont(theme.font(13.5));
  description_->setFont(theme.font(14));
  noProducts_->setFont(theme.font(15));
  noProducts_->setText(strings.t(u"biz_no_products"));
  unavailable_->set(market_glyph::storefront, strings.t(u"shop_unavailable"));
  if (shop_) {
    nameLabel_->setText(shop_->name);
    meta_->setText(shop_->region + QStringLiteral(" · ") +
                   strings.t(u"shop_products_n", {{QStringLiteral("n"), QString::number(shop_->products.size())}}));
    description_->setText(shop_->description.trimmed());
  }
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    chips_[i]->setLabel(i == 0 ? strings.t(u"all_products")
                               : strings.t(QString(QStringLiteral("cat_") + categories_[i - 1])));
  }
}

// The product comes by value, so it stays valid while the page opens even if the grid gets another
// list. The route carries the product and a copy of the shop.
QCoro::Task<void> ShopScreen::openProduct(Product product) {
  if (!shop_) co_return;
  auto opening = open(this, routes::business::ProductPage{.product = product, .shop = *shop_});
  co_await opening;
}

}  // namespace norvel
