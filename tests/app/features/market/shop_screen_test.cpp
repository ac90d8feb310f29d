/*
 * Opens a shop's page against a test server and checks its category chips, product grid, contact
 * buttons, the messages for a missing shop or a failed load, and the step on to a product. A test
 * that needs particular shop data sets the answer first, because opening the page sends the
 * request and waits until loading has ended, whatever the outcome. Table cases share one window,
 * so the list of launched addresses grows from case to case and is compared with its length before
 * each tap.
 */
#include "app/features/market/shop_screen.h"

#include "app/features/business/business_widgets.h"
#include "app/features/market/market_views.h"
#include "app/features/market/product_grid.h"
#include "app/routes/business.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/widget_search.h"
#include "market_window.h"

#include <QLabel>
#include <QPushButton>

namespace norvel::testing {
namespace {

struct ShopPage : ::testing::Test {
  BusinessWindow w{marketOptions()};

  // The default name differs from the shop names used in these tests, so a title that shows it
  // must have come from the route. The wait ends on a failure too, so callers check which outcome
  // they got.
  ShopScreen* open(const QString& id, const QString& name = QStringLiteral("Passed name")) {
    auto* screen =
        w.open<ShopScreen>(routes::business::ShopPage{.shopId = id, .name = name});
    EXPECT_NE(screen, nullptr);
    EXPECT_TRUE(w.waitFor([&] { return screen->state()->shown() != ServerStateView::Shown::Loading; }));
    return screen;
  }
  // Has to come before open, which sends the request. The loops call it again for each case
  // because the shop differs.
  void answerShop(const QString& id, const nlohmann::ordered_json& shop) {
    w.server.script("GET", QStringLiteral("/v1/market/shops/") + id,
                    test::ScriptedAnswer{.body = QByteArray::fromStdString(shop.dump())});
  }
  // Object names are compared instead of labels, so the order can be checked whatever the
  // language.
  static std::vector<QString> chipNames(ShopScreen* screen) {
    std::vector<QString> out;
    for (ChoiceChip* chip : screen->chips()) out.push_back(chip->objectName());
    return out;
  }
  static std::vector<QString> ids(const ProductGrid* grid) {
    std::vector<QString> out;
    for (const Product& p : grid->products()) out.push_back(p.id);
    return out;
  }
};

TEST_F(ShopPage, CategoriesComeOnceInTheOrderTheyFirstOccurAndFilterTheGrid) {
  // Twelve added to the shop's own two make the 14 expected below.
  w.server.addProducts(QStringLiteral("shop-bazaar"), 12);
  ShopScreen* screen = open(QStringLiteral("shop-bazaar"));
  ASSERT_TRUE(screen->shop().has_value());
  EXPECT_EQ(screen->appBar()->titleLabel()->text(), QStringLiteral("Passed name"));
  // Fourteen products give seven chips: one for all and one for each of the six categories,
  // however often a category occurs.
  EXPECT_EQ(chipNames(screen), (std::vector<QString>{"chip_all", "chip_food", "chip_electronics", "chip_clothes",
                                                     "chip_home", "chip_beauty", "chip_books"}));
  EXPECT_EQ(screen->grid()->products().size(), 14u);
  EXPECT_TRUE(screen->chips()[0]->isChecked());

  w.tap(screen->chips()[2]);
  EXPECT_EQ(screen->selectedCategory(), QStringLiteral("electronics"));
  EXPECT_EQ(ids(screen->grid()), (std::vector<QString>{"shop-bazaar-p00001", "shop-bazaar-p00007"}));
  // Tapping the chip already chosen keeps it chosen.
  w.tap(screen->chips()[2]);
  EXPECT_TRUE(screen->chips()[2]->isChecked());
  EXPECT_FALSE(screen->chips()[0]->isChecked());
  EXPECT_EQ(screen->grid()->products().size(), 2u);

  w.tap(screen->chips()[0]);
  // An empty category means no filter, so going back to the first chip brings back all 14.
  EXPECT_TRUE(screen->selectedCategory().isEmpty());
  EXPECT_EQ(screen->grid()->products().size(), 14u);
}

TEST_F(ShopPage, ShopsWithoutCategoriesOrProductsShowNoStrip) {
  using Json = nlohmann::ordered_json;
  // This product has no category. The second case lists it twice under the same id, and both
  // entries are expected in the grid.
  const Json plain{{"id", "p1"}, {"title", "Plain"}, {"price_uzs", 1000}};
  const struct {
    const char* what;
    Json shop;
    std::size_t shown;
  } cases[] = {
      {"no products key", Json{{"id", "s1"}, {"name", "Bare"}, {"region", "Toshkent"}}, 0},
      {"products without categories",
       Json{{"id", "s1"}, {"name", "Bare"}, {"region", "Toshkent"}, {"products", Json::array({plain, plain})}}, 2},
  };
  for (const auto& c : cases) {
    answerShop(QStringLiteral("s1"), c.shop);
    ShopScreen* screen = open(QStringLiteral("s1"));
    EXPECT_TRUE(screen->chips().empty()) << c.what;
    EXPECT_EQ(screen->grid()->products().size(), c.shown) << c.what;
    // The notice depends on the products, not on the strip: the second case has no chips either,
    // but shows two products and no notice.
    EXPECT_EQ(screen->noProducts()->isVisibleTo(screen), c.shown == 0) << c.what;
    EXPECT_EQ(
        screen->findChild<QLabel*>(QStringLiteral("shop_meta"))->text(),
        QStringLiteral("Toshkent · ") + w.t(u"shop_products_n", {{QStringLiteral("n"), QString::number(c.shown)}}))
        << c.what;
  }
}

TEST_F(ShopPage, AShopTheServerNoLongerHasSaysSoAndOtherFailuresShowTheirText) {
  ShopScreen* gone = open(QStringLiteral("shop-closed-long-ago"));
  EXPECT_TRUE(gone->showsUnavailable());
  auto* message = widgetOfType<GlyphMessage>(gone, QStringLiteral("shop_unavailable"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), w.t(u"shop_unavailable"));

  // A 500 does not tell whether the shop still exists, so the page has to show a failure and not
  // claim that the shop is gone.
  w.server.script("GET", QStringLiteral("/v1/market/shops/shop-tech"),
                  test::ScriptedAnswer{.status = 500, .body = R"({"detail":{"code":"BOOM"}})"});
  ShopScreen* failed = open(QStringLiteral("shop-tech"));
  EXPECT_FALSE(failed->showsUnavailable());
  EXPECT_EQ(failed->state()->shown(), ServerStateView::Shown::Failure);
  EXPECT_TRUE(failed->state()->retryButton()->isHidden());
}

TEST_F(ShopPage, ContactButtonsCallTheDigitsAndOpenTheChatInsideTheProgram) {
  using Json = nlohmann::ordered_json;
  // The two contacts are judged separately: an unusable username takes away the chat button and
  // leaves the call button. A leading @ does no harm.
  const struct {
    const char* telegram;
    const char* phone;
    bool chat;
    bool call;
  } cases[] = {{"velq_shop", "+998 (90) 123-45-67", true, true},
               {"@velq_shop", "", true, false},
               {"", "+998 (90) 123-45-67", false, true},
               {"", "", false, false},
               // Names that break the network's rules for usernames are offered to nobody.
               {"velq_shop/../../x?start=1", "+998 (90) 123-45-67", false, true},
               {"v", "", false, false}};
  for (const auto& c : cases) {
    answerShop(
        QStringLiteral("s1"),
        Json{{"id", "s1"}, {"name", "Shop"}, {"region", "Toshkent"}, {"telegram", c.telegram}, {"phone", c.phone}});
    ShopScreen* screen = open(QStringLiteral("s1"));
    ContactButtons* contacts = screen->contacts();
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->chatButton() != nullptr, c.chat);
    EXPECT_EQ(contacts->callButton() != nullptr, c.call);
    EXPECT_EQ(contacts->isVisibleTo(screen), c.chat || c.call);
    // A chat button without a call button beside it takes the whole row, give or take one pixel.
    if (c.chat && !c.call) {
      EXPECT_GE(contacts->chatButton()->width(), contacts->width() - 1);
    }
    if (c.call) {
      const std::size_t before = w.launched.size();
      w.tap(contacts->callButton());
      ASSERT_EQ(w.launched.size(), before + 1);
      // Spaces, brackets and hyphens are dropped while the plus is kept, as it marks the
      // international form.
      EXPECT_EQ(w.launched.back().toString(), QStringLiteral("tel:+998901234567"));
    }
    if (c.chat) {
      const std::size_t before = w.launched.size();
      w.tap(contacts->chatButton());
      // The condition never holds, so this just keeps events running until the time is up, which
      // lets the chat search go out.
      w.waitFor([] { return false; }, 100);
      // The shop's chat opens inside the program, never through another application.
      const auto asked = w.td.standIn().lastRequest("searchPublicChat");
      ASSERT_TRUE(asked.has_value());
      // The @ of the second case is not part of the username searched for.
      EXPECT_EQ(asked->request["username"], "velq_shop");
      EXPECT_EQ(w.launched.size(), before);
    }
  }
}

TEST_F(ShopPage, ATileOpensItsProductWithTheShop) {
  ShopScreen* screen = open(QStringLiteral("shop-bazaar"));
  ASSERT_EQ(screen->grid()->products().size(), 2u);
  // The tap goes to a point of the grid itself, the middle of the second tile, because the grid
  // gives its tiles as rectangles.
  w.tap(screen->grid(), screen->grid()->tileRect(1).center());
  ASSERT_FALSE(w.opened.empty());
  const auto* page = w.opened.last<routes::business::ProductPage>();
  ASSERT_NE(page, nullptr);
  // The route carries both objects, not just their ids, so the product page can be filled from
  // them directly.
  ASSERT_TRUE(page->product && page->shop);
  EXPECT_EQ(page->product->id, QStringLiteral("p-apricot"));
  EXPECT_EQ(page->shop->id, QStringLiteral("shop-bazaar"));
}

}  // namespace
}  // namespace norvel::testing
