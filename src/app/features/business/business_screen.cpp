/*
 * Builds the page that lists the user's shops and advertisements, and keeps it in step with the
 * server. Each reload() raises a generation number and spawns load(), which awaits both lists and
 * hands them to show() only if no newer load has begun; a failure goes to the state view instead.
 * show() reuses the rows it already has, gives them new content and a new tap action, and stores
 * the data so that retext() can word the button later. Taps open another page through
 * openThenReload(), which leads back to reload() when that page closes. Everything after a
 * co_await first checks that the screen still exists.
 */
#include "app/features/business/business_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/business/business_destinations.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/business/refresh_button.h"
#include "app/routes/business.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon storefront = Icon::Storefront, campaign = Icon::Campaign, chevron = Icon::ChevronRight,
               addBusiness = Icon::AddBusiness, refresh = Icon::Refresh;
}  // namespace glyph

// Takes six hex digits because QColor::fromRgb ignores the alpha byte and gives an opaque colour.
const QColor kWarningOrange = QColor::fromRgb(0xF5A623);

// A tappable row of the page: a leading picture, a bold title on one line, a second line (a
// chip and a text) and a chevron. The page sets its content again after each load.
class ListingRow final : public QAbstractButton {
 public:
  // Builds the fixed skeleton only. The texts, chip and tap action stay unset until set() is
  // called, so a new row must get a set() before it is of use; show() does that in the same pass
  // that creates it.
  explicit ListingRow(QWidget* leading) : leading_(leading) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(leading_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = new ElidedLabel;
    title_->setObjectName(QStringLiteral("title"));
    setInk(title_, Ink::Text);
    column->addWidget(title_);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    // A stand-by look with an invalid colour, replaced or hidden by the first set().
    chip_ = new StatusChip(ChipLook{u"status_pending", QColor()});
    second->addWidget(chip_, 0, Qt::AlignVCenter);
    meta_ = new ElidedLabel;
    meta_->setObjectName(QStringLiteral("meta"));
    setInk(meta_, Ink::Hint);
    second->addWidget(meta_, 1, Qt::AlignVCenter);
    column->addLayout(second);
    row->addLayout(column, 1);
    // This 20 and the right margin of 12 make up the 32 pixels in which paintEvent() draws the
    // chevron. Change one of them and the texts can run under the glyph.
    row->addSpacing(20);
    // Connected once and reading onTap_ at the moment of the click, so set() can swap the action
    // without reconnecting. Before the first set() the function is empty, and the test keeps a
    // click from calling it.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
      if (onTap_) catchAll("business row", onTap_);
    });
  }

  // Replaces everything but the picture, which setLeading() handles. Without a chip value the chip
  // is hidden and keeps its former look; the texts move into its place.
  void set(const QString& title, std::optional<ChipLook> chip, const QString& meta, std::function<void()> onTap) {
    title_->setText(title);
    chip_->setVisible(chip.has_value());
    if (chip) chip_->setLook(*chip);
    meta_->setText(meta);
    onTap_ = std::move(onTap);
    const Theme& theme = themeOf(this);
    title_->setFont(theme.font(15, QFont::Bold));
    meta_->setFont(theme.font(13));
  }
  QWidget* leading() const { return leading_; }
  // Takes over the new picture and destroys the old one, so pointers got from leading() before the
  // call are dead after it. The cast relies on the constructor having installed a QHBoxLayout.
  void setLeading(QWidget* leading) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The layout hands back the item that held the old widget: it is ours to delete.
    delete row->replaceWidget(leading_, leading);
    // Comes after replaceWidget(), which has to find the old widget in the layout to put the new
    // one in the same place.
    delete leading_;
    leading_ = leading;
  }
  QString titleText() const { return title_->text(); }
  QString metaText() const { return meta_->text(); }
  StatusChip* chip() const { return chip_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (underMouse()) {
      QColor hover = theme.text;
      hover.setAlphaF(0.05);
      p.fillRect(rect(), hover);
    }
    // Centred by height: in a row 68 high the 22 pixel glyph starts at 23. It spans from 32 to 10
    // pixels off the right edge.
    paintGlyph(p, glyph::chevron, QRectF(width() - 32, (height() - 22) / 2.0, 22, 22), theme.hint);
  }
  // The hover tint depends on underMouse(), which paintEvent() reads, so entering and leaving both
  // have to ask for a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  QWidget* leading_;
  ElidedLabel* title_;
  StatusChip* chip_;
  ElidedLabel* meta_;
  std::function<void()> onTap_;
};

// The highlighted card that leads to a new advertisement.
class AdCta final : public QAbstractButton {
  static constexpr QPoint kBoxInset{12, 6};

 public:
  explicit AdCta(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("ad_cta"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tinted box is drawn kBoxInset inside the button; the text keeps the rows' 16 inside it.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kBoxInset.x() + 16, kBoxInset.y() + 12, kBoxInset.x() + 16, kBoxInset.y() + 12);
    row->setSpacing(14);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = new Label;
    title_->setObjectName(QStringLiteral("ad_cta_title"));
    title_->setWordWrap(true);
    setInk(title_, Ink::Text);
    text_ = new Label;
    text_->setObjectName(QStringLiteral("ad_cta_text"));
    text_->setWordWrap(true);
    setInk(text_, Ink::Secondary);
    column->addWidget(title_);
    column->addWidget(text_);
    row->addLayout(column, 1);
    // Keeps the text off the painted circle, which the layout knows nothing about. The text ends
    // 12 + 16 + 56 = 84 pixels from the button's right edge and the circle begins 12 + 58 = 70
    // from it, which leaves a gap of 14.
    row->addSpacing(56);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { catchAll("ad card", onTap_); });
    followTexts(this, [this] {
      const Strings strings = stringsOf(this);
      const Theme& theme = themeOf(this);
      title_->setText(strings.t(u"biz_ad_cta_title"));
      title_->setFont(theme.font(16, QFont::Bold));
      text_->setText(strings.t(u"biz_ad_cta_text"));
      text_->setFont(theme.font(13.5));
    });
  }
  // The floor of 84 leaves a tinted box of 72 after the insets of 6 above and below, enough for
  // the circle of 44 even when the texts are short.
  QSize sizeHint() const override { return QSize(320, std::max(84, layout()->sizeHint().height())); }
  bool hasHeightForWidth() const override { return true; }
  // Both texts wrap, so a narrow window needs a taller card. The same floor applies here as in
  // sizeHint(), or the height would depend on which of the two the parent layout asks.
  int heightForWidth(int width) const override { return std::max(84, layout()->heightForWidth(width)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF box = QRectF(rect()).adjusted(kBoxInset.x(), kBoxInset.y(), -kBoxInset.x(), -kBoxInset.y());
    QColor fill = theme.accent;
    fill.setAlphaF(theme.isDark() ? 0.22 : 0.12);
    QPainterPath path;
    path.addRoundedRect(box, 18, 18);
    p.fillPath(path, fill);
    if (underMouse()) {
      QColor hover = theme.accent;
      hover.setAlphaF(0.06);
      p.fillPath(path, hover);
    }
    // A 44 pixel circle whose right edge lies 14 inside the box (58 - 44), centred by height. The
    // glyph inside gets 24 pixels after the inset of 10 on each side.
    const QRectF circle(box.right() - 58, box.center().y() - 22, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.accent);
    p.drawEllipse(circle);
    paintGlyph(p, glyph::campaign, circle.adjusted(10, 10, -10, -10), theme.onAccent);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  std::function<void()> onTap_;
  QLabel* title_;
  QLabel* text_;
};

QWidget* shopLogo(const Shop& shop) {
  auto* logo = new NetImage(shop.logoUrl, NetImage::Fit::Cover, glyph::storefront);
  logo->setFixedSize(48, 48);
  logo->setRadius(12);
  // The row remembers which address its picture was made for; show() compares this property with
  // the new record to decide whether the picture must be replaced.
  logo->setProperty("url", shop.logoUrl);
  return logo;
}

// Gives the preview a frame that carries the "url" and "video" properties. show() compares both,
// because the same address is drawn differently as a picture and as a video.
QWidget* adPreview(const Ad& ad) {
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("ad_preview"));
  frame->setFixedSize(80, 48);
  frame->setProperty("url", ad.mediaUrl);
  frame->setProperty("video", ad.isVideo);
  auto* preview = new AdMediaPreview(ad.mediaUrl, ad.isVideo, frame);
  preview->setGeometry(0, 0, 80, 48);
  // Rounded corners over whatever the preview paints.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, 80, 48), 10, 10);
  // The mask is computed once for 80 by 48 and does not follow a resize, so it depends on the
  // fixed size set above.
  frame->setMask(QRegion(clip.toFillPolygon().toPolygon()));
  return frame;
}

QLabel* hintLabel(const QString& name) {
  auto* label = new Label;
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setContentsMargins(16, 10, 16, 12);
  setInk(label, Ink::Hint);
  return label;
}

}  // namespace

// Builds the content first and then wraps it in the ServerStateView, which switches between
// progress, failure and content. The first load starts at the very end, when every widget that
// show() touches exists.
BusinessScreen::BusinessScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"hub_business", context), container_(container) {
  setObjectName(QStringLiteral("BusinessScreen"));
  QToolButton* refresh = addRefreshButton(*this, [this] { reload(); });

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 6, 0, 24);
  column->setSpacing(0);
  column->addWidget(new AdCta([this] { spawn(openThenReload(openerOf(routes::business::AdCreate{})), "new ad"); }));

  shopsHint_ = hintLabel(QStringLiteral("shops_hint"));
  newShop_ = new QPushButton;
  newShop_->setObjectName(QStringLiteral("new_shop"));
  newShop_->setMinimumHeight(44);
  QObject::connect(newShop_, &QPushButton::clicked, this, [this] { spawn(newShop(), "new shop"); });
  auto* buttonBox = new QWidget;
  auto* buttonColumn = new QVBoxLayout(buttonBox);
  buttonColumn->setContentsMargins(16, 8, 16, 12);
  buttonColumn->setSpacing(8);
  buttonColumn->addWidget(newShop_);
  shopNote_ = new TintedLabel;
  shopNote_->setObjectName(QStringLiteral("shop_note"));
  shopNote_->setAlignment(Qt::AlignCenter);
  shopNote_->setWordWrap(true);
  buttonColumn->addWidget(shopNote_);
  // The hint is the group's child 0 and the button box comes last. show() counts on this order
  // when it inserts shop rows from position 1, between the two.
  shopsGroup_ = new SettingsGroup(QString(), {shopsHint_, buttonBox});
  shopsGroup_->setObjectName(QStringLiteral("shops"));
  column->addWidget(shopsGroup_);

  adsHint_ = hintLabel(QStringLiteral("ads_hint"));
  adsGroup_ = new SettingsGroup(QString(), {adsHint_});
  adsGroup_->setObjectName(QStringLiteral("ads"));
  column->addWidget(adsGroup_);
  column->addStretch(1);

  state_ = new ServerStateView(content_, [this] { reload(); });
  state_->setMinimumHeight(360);
  body()->insertWidget(0, state_);
  // The refresh icon is painted in the theme's text colour, so it has to be drawn again together
  // with the texts. The 48 pixel picture at ratio 2 shows as 24 and stays sharp on dense screens.
  followTexts(this, [this, refresh] {
    retext();
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, glyph::refresh, QRectF(0, 0, 48, 48), themeOf(this).text);
    p.end();
    picture.setDevicePixelRatio(2);
    refresh->setIcon(QIcon(picture));
    refresh->setIconSize(QSize(24, 24));
  });
  // The one place in this class that asks for the progress view. reload() leaves it out so that a
  // refresh does not blank lists already on the page.
  state_->showLoading();
  reload();
}

void BusinessScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    reload();
    return;
  }
  SettingsPage::keyPressEvent(event);
}

void BusinessScreen::reload() {
  // Set before the task is spawned, so refreshing() is already true when reload() returns, and it
  // stays true until the newest load has ended.
  refreshing_ = true;
  spawn(load(++generation_), "business load");
}

// The generation is a copy taken at the start. If load 1 is still waiting when F5 starts load 2,
// generation_ is 2 and load 1 leaves without touching the page, whichever answer arrives first.
QCoro::Task<void> BusinessScreen::load(int generation) {
  // The screen can be destroyed while the coroutine is suspended. The pointer then turns null, and
  // it must be tested before any member is read.
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  // Both requests go out together; the page shows either both lists or the failure.
  auto shopsLoad = api->myShops();
  auto adsLoad = api->myAds();
  std::exception_ptr failure;
  std::optional<MyShops> shops;
  std::optional<std::vector<Ad>> ads;
  try {
    shops = co_await shopsLoad;
  } catch (...) {
    failure = std::current_exception();
  }
  // Awaited even when the shops have failed, so that a failure of the second request ends here
  // too. If both fail, the first one caught is the one shown.
  try {
    ads = co_await adsLoad;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // A newer load owns the page; an answer of an older one changes nothing.
  if (!isStillShown(self) || generation != generation_) co_return;
  // Reached by the newest load only. An overtaken load neither clears the flag nor adds to the
  // count, so two quick reloads can raise loadsFinished_ by one.
  refreshing_ = false;
  ++loadsFinished_;
  if (failure) {
    state_->showFailure(failure);
    co_return;
  }
  // Without a failure both awaits have returned, so both optionals hold a value and may be
  // dereferenced.
  show(Data{std::move(*shops), std::move(*ads)});
}

void BusinessScreen::show(const Data& data) {
  // Kept for retext(), which can run long after the caller's data is gone.
  shown_ = data;
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  const auto& [mine, ads] = data;

  shopsHint_->setVisible(mine.shops.empty());
  // Rows are kept and given their new content; only the count changes.
  while (shopRows_.size() > mine.shops.size()) {
    // Surplus rows go from the end, so row i keeps standing for shop i. With five rows and three
    // shops this runs twice and leaves rows 0 to 2.
    shopsGroup_->removeChild(shopRows_.back());
    shopRows_.pop_back();
  }
  for (std::size_t i = 0; i < mine.shops.size(); ++i) {
    const Shop& shop = mine.shops[i];
    // Since i rises by one and a missing row is added at once, i is at most the number of rows
    // here. The new row goes to i + 1 because the hint is child 0.
    if (i == shopRows_.size()) {
      auto* row = new ListingRow(shopLogo(shop));
      row->setObjectName(QStringLiteral("shop_row"));
      shopsGroup_->insertChild(static_cast<int>(i) + 1, row);
      shopRows_.push_back(row);
    }
    auto* row = static_cast<ListingRow*>(shopRows_[i]);
    // The picture is replaced only when its address has changed; otherwise the row keeps the
    // widget that already shows it.
    if (row->leading()->property("url").toString() != shop.logoUrl) row->setLeading(shopLogo(shop));
    const QString meta =
        shop.region + QStringLiteral(" · ") +
        strings.t(u"shop_products_n", {{QStringLiteral("n"), QString::number(shop.productCount.value_or(0))}});
    // Copied for the tap action, which outlives this call; the shop reference points into data
    // that ends with the load.
    const QString id = shop.id;
    row->set(shop.name, shop.status ? std::optional<ChipLook>(chipOf(*shop.status)) : std::nullopt, meta, [this, id] {
      spawn(openThenReload(openerOf(routes::business::MyShop{id})), "my shop");
    });
  }
  newShop_->setText(strings.t(mine.shops.empty() ? u"biz_open_shop" : u"biz_new_shop"));
  shopNote_->setFont(theme.font(12.5));
  // Any price below 1 counts as free. Clearing the colour matters after a paid note: only with an
  // invalid colour does TintedLabel paint as a normal label, where the hint ink takes effect.
  if (mine.nextShopPriceUzs < 1) {
    shopNote_->setText(strings.t(u"biz_free_shops", {{QStringLiteral("n"), QString::number(mine.freeLimit)}}));
    setInk(shopNote_, Ink::Hint);
    shopNote_->setColour(QColor());
  } else {
    shopNote_->setText(
        strings.t(u"biz_new_shop_paid", {{QStringLiteral("price"), formatUzs(strings, mine.nextShopPriceUzs)}}));
    // The warning orange reads on both themes' cards.
    shopNote_->setColour(kWarningOrange);
  }

  adsHint_->setVisible(ads.empty());
  while (adRows_.size() > ads.size()) {
    adsGroup_->removeChild(adRows_.back());
    adRows_.pop_back();
  }
  // Read once, so all the rows are judged against the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (std::size_t i = 0; i < ads.size(); ++i) {
    const Ad& ad = ads[i];
    if (i == adRows_.size()) {
      auto* row = new ListingRow(adPreview(ad));
      row->setObjectName(QStringLiteral("ad_row"));
      adsGroup_->insertChild(static_cast<int>(i) + 1, row);
      adRows_.push_back(row);
    }
    auto* row = static_cast<ListingRow*>(adRows_[i]);
    if (row->leading()->property("url").toString() != ad.mediaUrl ||
        row->leading()->property("video").toBool() != ad.isVideo) {
      row->setLeading(adPreview(ad));
    }
    // Captures the whole advertisement by value, because the payment page is opened with the
    // record and not just with an id.
    row->set(ad.title, chipOf(ad, now), formatUzs(strings, ad.priceUzs), [this, ad] {
      spawn(openThenReload(openerOf(routes::business::AdPayment{ad})), "ad payment");
    });
  }
  retext();
  state_->showContent();
}

// Sets the wording that does not come from a record, for a text or theme change as well as after a
// load. It may run before any data has arrived.
void BusinessScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(u"hub_business");
  shopsGroup_->setTitle(strings.t(u"biz_my_shops"));
  adsGroup_->setTitle(strings.t(u"biz_my_ads"));
  shopsHint_->setText(strings.t(u"biz_open_shop_hint"));
  adsHint_->setText(strings.t(u"biz_no_ads"));
  shopsHint_->setFont(theme.font(14));
  adsHint_->setFont(theme.font(14));
  QPixmap picture(40, 40);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, glyph::addBusiness, QRectF(0, 0, 40, 40), theme.onAccent);
  p.end();
  picture.setDevicePixelRatio(2);
  newShop_->setIcon(QIcon(picture));
  newShop_->setIconSize(QSize(20, 20));
  // Until a load has succeeded nothing is known about the shops, and the button then offers the
  // first one, just as it does for an empty list.
  if (shown_) {
    newShop_->setText(strings.t(shown_->first.shops.empty() ? u"biz_open_shop" : u"biz_new_shop"));
  } else {
    newShop_->setText(strings.t(u"biz_open_shop"));
  }
}

// The opener is taken by value so that it lives in the coroutine's own frame while the other page
// is open. If opening throws, the reload is skipped and the exception goes on to the awaiting or
// spawning code.
QCoro::Task<void> BusinessScreen::openThenReload(RouteOpener page) {
  QPointer<QWidget> self(this);
  auto opening = page.open(this);
  co_await opening;
  // Whatever the page did, the statuses shown are the server's again.
  if (isStillShown(self)) reload();
}

// Opens the editor and, if it returned a shop, that shop's own page. The reload then comes from
// openThenReload() when the second page closes, so this path asks for one reload and not two.
QCoro::Task<void> BusinessScreen::newShop() {
  QPointer<QWidget> self(this);
  auto editing = open(this, routes::business::ShopEdit{});
  const std::optional<Shop> result = co_await editing;
  if (!isStillShown(self)) co_return;
  // Points into result, which stays alive in this frame until the coroutine ends.
  const Shop* created = result ? &*result : nullptr;
  if (created == nullptr) {
    reload();
    co_return;
  }
  auto opening = openThenReload(openerOf(routes::business::MyShop{created->id}));
  co_await opening;
}

}  // namespace norvel
