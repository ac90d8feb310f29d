/*
 * Lists the shops of one region as cards, narrowed by a search field above them. Typing restarts a
 * delay, and when it has passed load() asks the server for the region and the trimmed text; the
 * constructor starts the same load with an empty query. Both take the next number from
 * generation_, and load() drops an answer whose number is no longer the newest, so a slow reply
 * does not replace a later one. show() then reuses the cards and picks the list or the empty page.
 */
#include "app/features/market/shops_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/market/market_views.h"
#include "app/routes/business.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace norvel {

namespace {

// One shop of the catalogue on a card of its own: the logo, the name in bold, the description
// on at most two lines and the number of products in the primary colour, a chevron at the end.
class ShopCard final : public QAbstractButton {
  static constexpr int kLogo = 56;
  static constexpr int kMargin = 12;

 public:
  // The click handler calls the member onTap_ and not the parameter, so set() can exchange the
  // action without connecting again.
  ShopCard(const Shop& shop, std::function<void()> onTap) : shop_(shop), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("shop_card"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    logo_ = new NetImage(shop.logoUrl, NetImage::Fit::Cover, market_glyph::storefront, this);
    logo_->setFixedSize(kLogo, kLogo);
    logo_->setRadius(14);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { catchAll("shop card", onTap_); });
    // A theme can change the fonts and with them the height of the card, so the layout is asked
    // again. New texts change only the line with the count, for which a repaint is enough.
    followTheme(this, [this](const Theme&) {
      updateGeometry();
      update();
    });
    followTexts(this, [this] { update(); });
  }

  // Gives an existing card another shop. The height depends on whether there is a description,
  // hence the new layout besides the repaint.
  void set(const Shop& shop, std::function<void()> onTap) {
    shop_ = shop;
    onTap_ = std::move(onTap);
    logo_->setUrl(shop.logoUrl);
    updateGeometry();
    update();
  }
  const Shop& shop() const { return shop_; }
  // A shop without a product count is shown as having 0 products.
  QString countText() const {
    return stringsOf(this).t(u"shop_products_n",
                             {{QStringLiteral("n"), QString::number(shop_.productCount.value_or(0))}});
  }
  // The vertical policy is Fixed, so this height is the one the card gets; the width of 360 is
  // only a wish, as the card expands sideways.
  QSize sizeHint() const override { return QSize(360, cardHeight(themeOf(this))); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // The card is inset by 5 above and below. The column has no spacing of its own, so these
    // insets make the gap of 10 between two cards.
    const QRectF card = QRectF(rect()).adjusted(kMargin, 5, -kMargin, -5);
    QPainterPath path;
    path.addRoundedRect(card, theme.card.radius, theme.card.radius);
    p.fillPath(path, theme.card.background);
    if (underMouse()) {
      QColor hover = theme.text;
      hover.setAlphaF(0.04);
      p.fillPath(path, hover);
    }
    // With the margin of 12 the text starts at 12 + 14 + 56 + 14 = 96, just past the logo that
    // resizeEvent() puts at 26. On the right 40 are kept free: the chevron begins 34 before the
    // edge, which leaves 6 between it and the text.
    const double left = card.left() + 14 + kLogo + 14;
    const double width = card.right() - 40 - left;
    double y = card.top() + 12;
    const QFont name = theme.font(16, QFont::Bold);
    p.setFont(name);
    p.setPen(theme.text);
    const QFontMetricsF nameMetrics(name);
    p.drawText(QRectF(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(shop_.name, Qt::ElideRight, width));
    y += nameMetrics.height() + 2;
    if (!shop_.description.trimmed().isEmpty()) {
      p.setFont(theme.font(13.5));
      p.setPen(theme.hint);
      // paintLines() gets a rectangle of height 0 for the place and width, and its result moves y
      // on, so the count follows the description directly.
      y += paintLines(p, QRectF(left, y, width, 0), shop_.description.simplified(), 2) + 2;
    }
    p.setFont(theme.font(13, QFont::DemiBold));
    p.setPen(readableAccent(theme, theme.card.background));
    p.drawText(QRectF(left, y, width, QFontMetricsF(p.font()).height()), Qt::AlignLeft | Qt::AlignVCenter, countText());
    paintGlyph(p, market_glyph::chevron, QRectF(card.right() - 34, card.center().y() - 11, 22, 22), theme.hint);
  }
  void resizeEvent(QResizeEvent*) override { logo_->move(kMargin + 14, (QWidget::height() - kLogo) / 2); }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  // Has to agree with the steps of paintEvent(): 12 above and below the text, 2 after the name and
  // 2 after the description. A description counts as two full lines even when it fills one. The
  // logo sets a lower limit of 56 + 24 = 80, and the 10 for the insets brings the smallest card to
  // 90.
  int cardHeight(const Theme& theme) const {
    double text = 12 + QFontMetricsF(theme.font(16, QFont::Bold)).height() + 2 +
                  QFontMetricsF(theme.font(13, QFont::DemiBold)).height() + 12;
    if (!shop_.description.trimmed().isEmpty()) text += 2 * QFontMetricsF(theme.font(13.5)).height() + 2;
    return static_cast<int>(std::ceil(std::max<double>(text, kLogo + 24) + 10));
  }

  Shop shop_;
  std::function<void()> onTap_;
  NetImage* logo_;
};

}  // namespace

ShopsScreen::ShopsScreen(ProviderContainer& container, QString region, const QWidget* context)
    : SettingsPage(PageTitle(), context), container_(container), region_(std::move(region)) {
  setObjectName(QStringLiteral("ShopsScreen"));

  auto* searchBox = new QWidget;
  auto* searchRow = new QVBoxLayout(searchBox);
  searchRow->setContentsMargins(12, 10, 12, 6);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("shop_search"));
  setLook(search_, Look::CardField);
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(44);
  // The glyph is drawn in a colour of the theme, so a new theme needs a new action. The old one is
  // found by its object name, which leaves other actions of the field alone. actions() returns a
  // list by value, so removing inside the loop does not disturb it.
  followTheme(search_, [this](const Theme& theme) {
    for (QAction* old : search_->actions()) {
      if (old->objectName() == u"search_glyph") {
        search_->removeAction(old);
        delete old;
      }
    }
    auto* glyph = search_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
    glyph->setObjectName(QStringLiteral("search_glyph"));
  });
  searchRow->addWidget(search_);
  body()->insertWidget(0, searchBox);
  QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { onSearch(text); });

  auto* content = new QWidget;
  stack_ = new QStackedLayout(content);
  list_ = new QWidget;
  column_ = new QVBoxLayout(list_);
  column_->setContentsMargins(0, 4, 0, 16);
  column_->setSpacing(0);
  // The stretch stays last and keeps a short list at the top; show() inserts the cards in front of
  // it.
  column_->addStretch(1);
  stack_->addWidget(list_);
  empty_ = new GlyphMessage(market_glyph::storefront);
  empty_->setObjectName(QStringLiteral("shops_empty"));
  stack_->addWidget(empty_);

  state_ = new ServerStateView(content, nullptr);
  state_->retryButton()->hide();
  state_->setMinimumHeight(320);
  body()->insertWidget(1, state_);
  followTexts(this, [this] { retext(); });
  // Shown before the load starts, because the coroutine runs at once up to its first real wait.
  state_->showLoading();
  spawn(load(QString(), ++generation_), "shops load");
}

// Drops the pending delay while the other members still exist.
ShopsScreen::~ShopsScreen() { debounce_.reset(); }

// The stack keeps its current page while the state view shows loading or a failure, so both have
// to be tested.
bool ShopsScreen::showsEmpty() const {
  return state_->shown() == ServerStateView::Shown::Content && stack_->currentWidget() == empty_;
}

void ShopsScreen::retext() {
  const Strings strings = stringsOf(this);
  setTitle(strings.t(u"shops_title") + QStringLiteral(" · ") + region_);
  search_->setPlaceholderText(strings.t(u"shop_search"));
  search_->setFont(themeOf(this).font(15));
  empty_->set(market_glyph::storefront, strings.t(u"shops_empty"));
}

// Each change of the text drops the delay before it, so when a and then ab are typed quickly, only
// ab is asked for.
void ShopsScreen::onSearch(const QString& text) {
  debounce_.reset();
  Clock* clock = container_.read(clockProvider);
  debounce_ = clock->singleShot(std::chrono::milliseconds(kSearchDelayMs), this, [this, text] {
    debounce_.reset();
    // A page being closed waits for its deletion; it asks for nothing more.
    if (!isStillShown(this)) return;
    // The number goes up when the search starts and not when the user types, so during the delay
    // an earlier load may still fill the list.
    spawn(load(text.trimmed(), ++generation_), "shops search");
  });
}

// The query comes by value because it has to last through the wait. A failure is kept and judged
// after the check of the generation, so the error of an outdated search is dropped just like its
// shops.
QCoro::Task<void> ShopsScreen::load(QString query, int generation) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  std::exception_ptr failure;
  std::vector<Shop> shops;
  try {
    shops = co_await api->shops(region_, query);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the newest search owns the list.
  if (!isStillShown(self) || generation != generation_) co_return;
  // Counts the answers that were used, failures included; those dropped above are not counted.
  ++loadsFinished_;
  if (failure) {
    // The cards stay as they were behind the failure. The search field lies outside the state
    // view, so typing another text starts a new load.
    state_->showFailure(failure);
    co_return;
  }
  show(shops);
}

// Position i in cards_ is also position i in the column. With five cards and three shops the last
// two cards are deleted and the first three get new shops; with three cards and five shops two are
// added at the end.
void ShopsScreen::show(const std::vector<Shop>& shops) {
  // Cards are kept and given their new shop; only the count changes.
  while (cards_.size() > shops.size()) {
    column_->removeWidget(cards_.back());
    delete cards_.back();
    cards_.pop_back();
  }
  for (std::size_t i = 0; i < shops.size(); ++i) {
    const Shop& shop = shops[i];
    // The shop is captured by value, because the vector belongs to load() and is gone by the time
    // the card is tapped.
    auto onTap = [this, shop] { spawn(openShop(shop), "open shop"); };
    if (i < cards_.size()) {
      static_cast<ShopCard*>(cards_[i])->set(shop, onTap);
      continue;
    }
    auto* card = new ShopCard(shop, onTap);
    column_->insertWidget(static_cast<int>(i), card);
    cards_.push_back(card);
  }
  // The page is chosen before the state view uncovers it, so the earlier one does not show for a
  // moment.
  stack_->setCurrentWidget(shops.empty() ? static_cast<QWidget*>(empty_) : list_);
  state_->showContent();
}

// Passes on only the id and the name: the shop page loads the shop itself and can show the name as
// its title meanwhile.
QCoro::Task<void> ShopsScreen::openShop(Shop shop) {
  auto opening = open(this, routes::business::ShopPage{.shopId = shop.id, .name = shop.name});
  co_await opening;
}

}  // namespace norvel
