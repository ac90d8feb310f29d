/*
 * Opens the product page with different products and shops and checks its media pager, discount
 * badge, stock chip, prices, contact bar, shared text and loading. A route that carries the
 * product and the shop gives a page that can be read at once; one that carries only their ids
 * makes the page load, and the test waits until the loading state ends. Table cases share the
 * fixture's window and each opens a new page in it, except in the price test, where each language
 * needs a window made with its own options.
 */
#include "app/features/market/product_screen.h"

#include "app/features/business/ad_banner_card.h"
#include "app/features/business/business_widgets.h"
#include "app/features/market/market_views.h"
#include "app/routes/business.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/ui_theme.h"
#include "market_window.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace norvel::testing {
namespace {

using Json = nlohmann::ordered_json;

// The defaults give no media, no old price and five in stock, so a test names just the values it
// is about. Arguments are positional, which is why the stock test repeats the price and the empty
// old price.
Product product(std::vector<MediaItem> media = {}, std::int64_t price = 85000,
                std::optional<std::int64_t> old = std::nullopt, std::int64_t stock = 5,
                QString category = QStringLiteral("food")) {
  Product p;
  p.id = QStringLiteral("p1");
  p.title = QStringLiteral("Dried apricots, 1 kg");
  p.description = QStringLiteral("Packed on the day of the order.");
  p.priceUzs = price;
  p.oldPriceUzs = old;
  p.media = std::move(media);
  p.stock = stock;
  p.category = std::move(category);
  return p;
}

// An empty telegram or phone stands for a shop without that contact; with both empty the page
// hides its bottom bar.
Shop shop(QString telegram = QStringLiteral("velq_shop"), QString phone = QStringLiteral("+998 90 123 45 67")) {
  Shop s;
  s.id = QStringLiteral("shop-bazaar");
  s.name = QStringLiteral("Chorsu Bazaar");
  s.region = QStringLiteral("Toshkent");
  s.telegram = std::move(telegram);
  s.phone = std::move(phone);
  return s;
}

struct ProductPage : ::testing::Test {
  BusinessWindow w{marketOptions()};

  // Both values travel in the route, so callers read the page without waiting for a request.
  ProductScreen* open(const Product& p, const Shop& s) {
    auto* screen = w.open<ProductScreen>(
        routes::business::ProductPage{.product = p, .shop = s});
    EXPECT_NE(screen, nullptr);
    return screen;
  }
};

TEST_F(ProductPage, PagesDotsAndTheDiscountBadgeFollowTheMedia) {
  const MediaItem image{false, QStringLiteral("/media/p-apricot.png")};
  // A video-site link: the pager shows its still and starts no player.
  const MediaItem video{true, QStringLiteral("https://youtu.be/dQw4w9WgXcQ")};
  // No media still makes one page, and dots come with more than one. The badge is the reduction
  // against the old price: (100000 - 85000) / 100000 = 15%. An old price equal to the current one
  // gives no badge.
  const struct {
    const char* what;
    std::vector<MediaItem> media;
    std::optional<std::int64_t> old;
    int pages;
    bool dots;
    const char* badge;
  } cases[] = {
      {"no media", {}, std::nullopt, 1, false, nullptr},
      {"one picture", {image}, 100000, 1, false, "-15%"},
      {"a video and two pictures", {video, image, image}, 85000, 3, true, nullptr},
  };
  for (const auto& c : cases) {
    ProductScreen* screen = open(product(c.media, 85000, c.old), shop());
    MediaPager* pager = screen->pager();
    ASSERT_NE(pager, nullptr) << c.what;
    EXPECT_EQ(pager->pageCount(), c.pages) << c.what;
    EXPECT_EQ(pager->showsDots(), c.dots) << c.what;
    auto* badge = BusinessWindow::childOf<DiscountBadge>(pager);
    EXPECT_EQ(badge != nullptr, c.badge != nullptr) << c.what;
    // The expectation above lets the test go on after a mismatch, so both pointers are checked
    // before they are used.
    if (badge && c.badge) {
      EXPECT_EQ(badge->text(), QString::fromLatin1(c.badge));
    }
    // The single page of a product without media is an ordinary picture widget with an empty
    // address.
    if (c.media.empty()) {
      auto* placeholder = dynamic_cast<NetImage*>(pager->page(0));
      ASSERT_NE(placeholder, nullptr);
      EXPECT_TRUE(placeholder->address().isEmpty());
    }
  }
}

TEST_F(ProductPage, ArrowsAndKeysTurnThePagesAndAnUnplayableVideoShowsItsPreview) {
  const MediaItem image{false, QStringLiteral("/media/p-apricot.png")};
  // The pager does not play an ftp address, so this page has to be a preview instead of a player.
  const MediaItem video{true, QStringLiteral("ftp://cdn.example/clip.mp4")};
  ProductScreen* screen = open(product({image, video}), shop());
  MediaPager* pager = screen->pager();
  // The second page's widget can be fetched while the first page is still the current one.
  auto* preview = dynamic_cast<AdMediaPreview*>(pager->page(1));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->kind(), AdMediaPreview::Kind::PlainVideo);
  EXPECT_EQ(pager->pageIndex(), 0);
  auto* next = pager->findChild<QToolButton*>(QStringLiteral("media_next"));
  auto* previous = pager->findChild<QToolButton*>(QStringLiteral("media_previous"));
  ASSERT_NE(next, nullptr);
  // An arrow is hidden where no page lies in its direction: the previous one on the first page,
  // the next one on the last.
  EXPECT_FALSE(previous->isVisibleTo(pager));
  w.tap(next);
  EXPECT_EQ(pager->pageIndex(), 1);
  EXPECT_FALSE(next->isVisibleTo(pager));
  pager->setPage(5);  // out of range: nothing moves
  EXPECT_EQ(pager->pageIndex(), 1);
  QTest::keyClick(pager, Qt::Key_Left);
  EXPECT_EQ(pager->pageIndex(), 0);
}

TEST_F(ProductPage, TheStockChipSaysWhatIsLeft) {
  // Of these counts zero alone is drawn as an error. A negative stock is written out as it is, in
  // the same colour as a positive one.
  const struct {
    std::int64_t stock;
    const char* text;
    bool error;
  } cases[] = {{0, "Out of stock", true}, {7, "In stock: 7", false}, {-2, "In stock: -2", false}};
  for (const auto& c : cases) {
    ProductScreen* screen = open(product({}, 85000, std::nullopt, c.stock), shop());
    QWidget* chip = screen->findChild<QWidget*>(QStringLiteral("stock_chip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), QString::fromLatin1(c.text));
    // If the property were not set, this would give an invalid QColor, which equals neither of the
    // colours expected below.
    const QColor colour = chip->property("colour").value<QColor>();
    EXPECT_EQ(colour == themeOf(screen).error, c.error) << c.stock;
    if (!c.error) {
      EXPECT_EQ(colour, QColor::fromRgba(0xFF13B88Au));
    }
  }
}

TEST_F(ProductPage, PricesKeepWholeSomInEveryLanguage) {
  // U+202F is the narrow no-break space between groups of three digits: 1250000 is written as 1
  // 250 000, with no decimals. Just the currency word changes with the language.
  const struct {
    const char* language;
    const char* price;
    const char* old;
  } cases[] = {{"uz", "1\u202F250\u202F000 so'm", "1\u202F500\u202F000 so'm"},
               {"ru", "1\u202F250\u202F000 сум", "1\u202F500\u202F000 сум"},
               {"en", "1\u202F250\u202F000 UZS", "1\u202F500\u202F000 UZS"}};
  for (const auto& c : cases) {
    BusinessWindow lw(marketOptions({.language = c.language}));
    auto* screen = lw.open<ProductScreen>(
        routes::business::ProductPage{.product = product({}, 1250000, 1500000), .shop = shop()});
    ASSERT_NE(screen, nullptr);
    auto* line = BusinessWindow::childOf<PriceLine>(screen);
    ASSERT_NE(line, nullptr);
    // The literals hold characters outside Latin-1, so fromLatin1, as used in the other tables,
    // would garble them.
    EXPECT_EQ(line->price()->text(), QString::fromUtf8(c.price)) << c.language;
    EXPECT_EQ(line->oldPrice()->text(), QString::fromUtf8(c.old)) << c.language;
  }
}

TEST_F(ProductPage, TheBottomBarHoldsTheContactsThereAre) {
  // One contact is enough to show the bar. Both rows that show it have a telegram name, which is
  // why the chat button can be required below.
  const struct {
    const char* telegram;
    const char* phone;
    bool bar;
  } cases[] = {{"velq_shop", "+998 90 123 45 67", true}, {"velq_shop", "", true}, {"", "", false}};
  for (const auto& c : cases) {
    ProductScreen* screen = open(product(), shop(QString::fromLatin1(c.telegram), QString::fromLatin1(c.phone)));
    QWidget* bar = screen->findChild<QWidget*>(QStringLiteral("bottom_bar"));
    // The bar exists for a shop without contacts as well; it is hidden, not left out.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isVisibleTo(screen), c.bar) << c.telegram << c.phone;
    if (c.bar) {
      ASSERT_NE(screen->contacts()->chatButton(), nullptr);
      EXPECT_EQ(screen->contacts()->chatButton()->text(), w.t(u"product_write_seller"));
      EXPECT_GE(screen->contacts()->chatButton()->height(), 50);
    }
  }
}

TEST_F(ProductPage, ShareHandsTheTitlePriceShopAndItsLink) {
  ProductScreen* screen = open(product({}, 90000), shop());
  EXPECT_EQ(screen->shareText(),
            QStringLiteral("Dried apricots, 1 kg\n90\u202F000 UZS\nChorsu Bazaar\nhttps://t.me/velq_shop"));
  // Without a telegram name the link line is dropped together with the newline before it, so the
  // text ends with the shop's name.
  ProductScreen* without = open(product({}, 90000), shop(QString(), QString()));
  EXPECT_EQ(without->shareText(), QStringLiteral("Dried apricots, 1 kg\n90\u202F000 UZS\nChorsu Bazaar"));
  // A name with a space and markup in it cannot form a link and is treated like a missing one,
  // instead of being passed on in the text.
  ProductScreen* unusable = open(product({}, 90000), shop(QStringLiteral("velq shop<br>"), QString()));
  EXPECT_EQ(unusable->shareText(), QStringLiteral("Dried apricots, 1 kg\n90\u202F000 UZS\nChorsu Bazaar"));
}

TEST_F(ProductPage, OpenedByIdsItLoadsAndSaysWhenTheProductIsGone) {
  // Content, unavailable and failure exclude one another. A shop the server does not have and a
  // product missing from an existing shop both count as unavailable. A 502 is a failure, because
  // it does not tell whether the product is still there.
  const struct {
    const char* shop;
    const char* product;
    std::optional<test::ScriptedAnswer> answer;
    bool content;
    bool unavailable;
  } cases[] = {
      {"shop-bazaar", "p-apricot", std::nullopt, true, false},
      {"shop-bazaar", "p-sold-and-removed", std::nullopt, false, true},
      {"shop-gone", "p-apricot", std::nullopt, false, true},
      {"shop-tech", "p-cable", test::ScriptedAnswer{.status = 502, .body = "bad gateway", .contentType = "text/plain"},
       false, false},
  };
  for (const auto& c : cases) {
    // The answer is scripted on the shop's address, since the page finds its product by loading
    // the shop.
    if (c.answer) w.server.script("GET", QStringLiteral("/v1/market/shops/") + QString::fromLatin1(c.shop), *c.answer);
    auto* screen = w.open<ProductScreen>(routes::business::ProductPage{.shopId = QString::fromLatin1(c.shop), .productId = QString::fromLatin1(c.product)});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return screen->state()->shown() != ServerStateView::Shown::Loading; })) << c.product;
    EXPECT_EQ(screen->showsUnavailable(), c.unavailable) << c.shop << " " << c.product;
    EXPECT_EQ(screen->product().has_value(), c.content) << c.shop << " " << c.product;
    EXPECT_EQ(screen->state()->shown() == ServerStateView::Shown::Failure, !c.content && !c.unavailable);
    if (c.content) {
      EXPECT_EQ(screen->product()->title, QStringLiteral("Dried apricots, 1 kg"));
    }
  }
}

}  // namespace
}  // namespace norvel::testing
