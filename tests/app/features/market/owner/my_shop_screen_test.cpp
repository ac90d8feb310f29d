/*
 * Checks an owner's page for one shop against a fake server: what it shows for the shop's status,
 * figures and products, how closing is requested and withdrawn, how a receipt is uploaded, and
 * when the page loads again. Tests build an OwnerWindow, script any special answers the load
 * needs, and call the fixture's open(), which waits for the first load. From then on
 * loadsFinished() is the measure of progress: it stands at 1 after opening, and a test waits for 2
 * or 3 after an action that reloads. Widgets are found by object name, and most texts are compared
 * with the window's own translations.
 */
#include "app/features/market/my_shop_screen.h"

#include "app/features/business/business_widgets.h"
#include "app/features/market/owner_widgets.h"
#include "app/features/market/warehouse_screen.h"
#include "app/routes/business.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "owner_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvel::testing {
namespace {

using Json = nlohmann::ordered_json;

// The fixture keeps no state: the window is passed in, so a test can choose its options or build a
// new one for each case of a loop.
class MyShop : public ::testing::Test {
 protected:
  // Returns once a load has finished, whether it succeeded or failed, so callers check state()
  // themselves. EXPECT is used because a fatal assertion cannot leave a function that returns a
  // value.
  MyShopScreen* open(OwnerWindow& w, const QString& id = QStringLiteral("shop-mine")) {
    auto* screen = w.open<MyShopScreen>(routes::business::MyShop{.shopId = id});
    EXPECT_NE(screen, nullptr);
    if (screen) {
      EXPECT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
    }
    return screen;
  }
  static QString label(QWidget* screen, const char* name) {
    auto* found = screen->findChild<QLabel*>(QString::fromLatin1(name));
    return found ? found->text() : QStringLiteral("<none>");
  }
  // isVisibleTo() ignores whether the screen itself is on display. A widget that does not exist
  // counts as not shown, so a false result covers both hidden and absent.
  static bool shown(QWidget* screen, const char* name) {
    auto* found = screen->findChild<QWidget*>(QString::fromLatin1(name));
    return found && found->isVisibleTo(screen);
  }
  static QString units(const OwnerWindow& w, int n) {
    return w.t(u"units", {{QStringLiteral("n"), QString::number(n)}});
  }
};

TEST_F(MyShop, ShowsTheShopItsFiguresAndProducts) {
  OwnerWindow w;
  MyShopScreen* screen = open(w);
  ASSERT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  // Expected sums are formatted in English, so the default window is taken to run in English as
  // well.
  const Strings en(QStringLiteral("en"));
  EXPECT_EQ(label(screen, "name"),
            QStringLiteral("Anvar's Honey — mountain honey from Chimgan, straight from the apiary"));
  EXPECT_EQ(label(screen, "region"), QStringLiteral("Toshkent"));
  EXPECT_EQ(BusinessWindow::childOf<StatusChip>(screen)->text(), w.t(u"status_approved"));
  EXPECT_FALSE(shown(screen, "payment"));
  EXPECT_FALSE(shown(screen, "reject_reason"));

  // The six products: 6 in all, 5 of them shown, 50 units.
  auto* grid = widgetOfType<TileGrid>(screen, QStringLiteral("stats"));
  // Fatal, because the fourth tile is read by index below.
  ASSERT_EQ(grid->tiles().size(), 4u);
  std::vector<QString> values;
  for (QWidget* tile : grid->tiles()) values.push_back(tile->property("value").toString());
  // In tile order: shown products of all, units in stock, value of the stock, and revenue. The
  // revenue is 3 × 1 250 000 + 3 × 350 000 = 3 750 000 + 1 050 000 = 4 800 000, from 3 + 3 = 6
  // units.
  const std::vector<QString> figures = {QStringLiteral("5 / 6"), units(w, 50), formatUzs(en, 17750000),
                                        formatUzs(en, 4800000)};
  EXPECT_EQ(values, figures);
  EXPECT_EQ(grid->tiles()[3]->property("second").toString(),
            w.t(u"stat_units_sold", {{QStringLiteral("n"), QStringLiteral("6")}}));
  EXPECT_EQ(label(screen, "products_heading"), w.t(u"biz_products") + QStringLiteral(" · 6"));
  // Sales of the seeded history: 3 jars at 1 250 000 and 3 combs at 350 000.
  EXPECT_EQ(label(screen, "revenue_total"), formatUzs(en, 4800000));
  EXPECT_EQ(label(screen, "revenue_units"), w.t(u"stat_units_sold", {{QStringLiteral("n"), QStringLiteral("6")}}));

  // Low stock in the server's order: a sold-out product says so, another its units.
  std::vector<std::pair<QString, QString>> low;
  for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("low_row"))) {
    low.emplace_back(row->findChild<QLabel*>(QStringLiteral("title"))->text(),
                     row->findChild<QLabel*>(QStringLiteral("count"))->text());
  }
  // Order counts when vectors are compared: Honeycomb with 2 units stands before the sold-out
  // honey, so a page that sorted by units left would fail here.
  const std::vector<std::pair<QString, QString>> expected = {
      {QStringLiteral("Honeycomb"), units(w, 2)},
      {QStringLiteral("Mountain honey, 1 kg — the large jar for the whole family"), w.t(u"out_of_stock")}};
  EXPECT_EQ(low, expected);
  EXPECT_TRUE(shown(screen, "low_stock"));

  auto* products = widgetOfType<TileGrid>(screen, QStringLiteral("product_grid"));
  // Six tiles against five products on show: the owner also sees the one that is hidden from
  // buyers.
  ASSERT_EQ(products->tiles().size(), 6u);
  EXPECT_FALSE(shown(screen, "no_products"));
  // The close row offers to close: no request is pending.
  auto* close = BusinessWindow::childOf<SettingsRow>(screen, QStringLiteral("close"));
  EXPECT_EQ(close->title(), w.t(u"shop_close"));
  EXPECT_TRUE(close->subtitle().isEmpty());
}

TEST_F(MyShop, TheFeeIsAskedWhileTheShopIsNotApproved) {
  struct Case {
    const char* status;
    std::int64_t price;
    // Held as JSON so that nullptr becomes a JSON null, the case of a shop with no reason given,
    // while a literal becomes a string.
    Json reason;
    bool payment;
    bool reasonLine;
  };
  // The fee box needs both a status other than approved and a price above zero: awaiting_payment
  // at 50000 shows it, the same status at 0 does not. The reason line needs a reason as well, so a
  // rejected shop with null shows the box alone.
  const Case cases[] = {
      {"approved", 50000, nullptr, false, false},     {"awaiting_payment", 50000, nullptr, true, false},
      {"awaiting_payment", 0, nullptr, false, false}, {"rejected", 50000, "Blurry receipt", true, true},
      {"rejected", 50000, nullptr, true, false},      {"closed", 50000, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.price));
    // A new window for each case keeps scripted answers and load counts from carrying over.
    OwnerWindow w;
    const Json shop{{"id", "shop-x"},       {"name", "Tea House"},      {"region", "Buxoro"},
                    {"status", c.status},   {"price_uzs", c.price},     {"reject_reason", c.reason},
                    {"has_receipt", false}, {"close_requested", false}, {"products", Json::array()}};
    const Json stats{{"products", 0},        {"active_products", 0},   {"stock_units", 0},
                     {"stock_value_uzs", 0}, {"revenue_total_uzs", 0}, {"units_sold_total", 0},
                     {"revenue_30d_uzs", 0}, {"units_sold_30d", 0},    {"low_stock", Json::array()}};
    // Both answers are scripted before the page opens, because its load depends on the two of
    // them; a failing stats answer alone is enough to put the page into its failure state.
    w.server.script("GET", QStringLiteral("/v1/market/me/shops/shop-x"), {200, QByteArray::fromStdString(shop.dump())});
    w.server.script("GET", QStringLiteral("/v1/market/me/shops/shop-x/stats"),
                    {200, QByteArray::fromStdString(stats.dump())});
    MyShopScreen* screen = open(w, QStringLiteral("shop-x"));
    ASSERT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
    EXPECT_EQ(shown(screen, "payment"), c.payment);
    EXPECT_EQ(shown(screen, "reject_reason"), c.reasonLine);
    if (c.reasonLine) {
      EXPECT_EQ(label(screen, "reject_reason"),
                w.t(u"reject_reason", {{QStringLiteral("reason"), QStringLiteral("Blurry receipt")}}));
    }
    // The empty product list brings up the placeholder, and the empty low_stock list keeps that
    // section away.
    EXPECT_TRUE(shown(screen, "no_products"));
    EXPECT_FALSE(shown(screen, "low_stock"));
  }
}

// Follows one shop through a close request and its withdrawal, counting loads: 1 on opening, 2
// after the request is sent, 3 after it is withdrawn.
TEST_F(MyShop, ClosingAsksForAReasonOfThreeLettersAndWithdrawingDoesNot) {
  OwnerWindow w;
  MyShopScreen* screen = open(w);
  auto* close = BusinessWindow::childOf<SettingsRow>(screen, QStringLiteral("close"));
  w.tap(close);
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* field = BusinessWindow::childOf<FormField>(w.navigator->top(), QStringLiteral("close_reason"));
  ASSERT_NE(field, nullptr);
  // The last entry is six characters long but only two without its spaces, so the length has to be
  // judged after trimming.
  for (const char* tooShort : {"", "ok", "  ok  "}) {
    field->setText(QString::fromLatin1(tooShort));
    w.tap(w.dialogButton(QStringLiteral("confirm")));
    EXPECT_TRUE(w.navigator->topIsModal()) << tooShort;
  }
  // Checked after all three attempts: a refused reason must not reach the server, besides leaving
  // the dialog open.
  EXPECT_TRUE(w.requests("POST", QStringLiteral("/v1/market/me/shops/shop-mine/close-request")).empty());
  field->setText(QStringLiteral("  moving abroad "));
  w.tap(w.dialogButton(QStringLiteral("confirm")));
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  const auto sent = w.requests("POST", QStringLiteral("/v1/market/me/shops/shop-mine/close-request"));
  ASSERT_EQ(sent.size(), 1u);
  // The spaces typed around the reason are gone from the body that was sent.
  EXPECT_EQ(sent[0].json(), Json({{"reason", "moving abroad"}}));
  EXPECT_EQ(w.toast(), w.t(u"shop_close_sent"));
  // The row found before the request is read again here, so a reload has to update this widget in
  // place and not replace it.
  EXPECT_EQ(close->title(), w.t(u"shop_close_cancel"));
  EXPECT_EQ(close->subtitle(), w.t(u"shop_close_pending"));

  // Withdrawing goes at once, without a dialog.
  w.tap(close);
  EXPECT_FALSE(w.navigator->topIsModal());
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 3; }));
  EXPECT_EQ(w.requests("DELETE", QStringLiteral("/v1/market/me/shops/shop-mine/close-request")).size(), 1u);
  EXPECT_EQ(close->title(), w.t(u"shop_close"));
}

TEST_F(MyShop, ProductTilesShowTheirBadgesOverTheCoverAndWholePrices) {
  // Builds one product of the shop's answer. Passing nullptr as the old price gives a JSON null,
  // meaning no discount, and without a video the media list is empty.
  const auto product = [](const char* id, std::int64_t price, Json old, bool active, bool video) {
    Json media = Json::array();
    if (video) media.push_back({{"type", "video"}, {"url", "/media/clip.mp4"}});
    return Json{{"id", id},   {"title", "Saffron"}, {"price_uzs", price}, {"old_price_uzs", old},
                {"stock", 3}, {"active", active},   {"media", media}};
  };
  // Each product is a case of its own: p-1 has two eleven-digit prices, p-2 is hidden and has a
  // video, p-3 has one long price and no discount, and p-4 has a short discounted price.
  const Json shop{{"id", "shop-x"},
                  {"name", "Spice House"},
                  {"region", "Buxoro"},
                  {"status", "approved"},
                  {"price_uzs", 0},
                  {"products", Json::array({product("p-1", 89999999999, 99999999999, true, false),
                                            product("p-2", 1250000, nullptr, false, true),
                                            product("p-3", 99999999999, nullptr, true, false),
                                            product("p-4", 90000, 100000, true, false)})}};
  const Json stats{{"products", 4},        {"active_products", 3},   {"stock_units", 12},
                   {"stock_value_uzs", 0}, {"revenue_total_uzs", 0}, {"units_sold_total", 0},
                   {"revenue_30d_uzs", 0}, {"units_sold_30d", 0},    {"low_stock", Json::array()}};
  // Whether the old price of each tile stands under its price, by the window's width.
  const struct {
    int width;
    const char* language;
    // One entry per tile, in product order. p-1 is stacked even at 1000 wide because its two
    // prices are so long, p-4 only at 360, while p-2 and p-3 have no old price to stack.
    std::vector<bool> stacked;
  } cases[] = {{360, "ru", {true, false, false, true}},
               {360, "uz", {true, false, false, true}},
               {1000, "en", {true, false, false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + c.language);
    OwnerWindow w({.language = c.language, .size = QSize(c.width, 800)});
    w.server.script("GET", QStringLiteral("/v1/market/me/shops/shop-x"), {200, QByteArray::fromStdString(shop.dump())});
    w.server.script("GET", QStringLiteral("/v1/market/me/shops/shop-x/stats"),
                    {200, QByteArray::fromStdString(stats.dump())});
    MyShopScreen* screen = open(w, QStringLiteral("shop-x"));
    // Lets the layout come to rest, since the checks below read widths and positions.
    w.settle();
    const std::vector<QWidget*>& tiles = widgetOfType<TileGrid>(screen, QStringLiteral("product_grid"))->tiles();
    // Fatal, because the loop uses the tile's index in c.stacked, which has four entries.
    ASSERT_EQ(tiles.size(), 4u);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      SCOPED_TRACE(i);
      QWidget* card = tiles[i];
      // A missing widget and one of another type both end as null here, and the assertion below
      // catches either.
      auto* line = dynamic_cast<PriceLine*>(card->findChild<QWidget*>(QStringLiteral("price_line")));
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->stacked(), c.stacked[i]);
      // Every digit of a price shows: its text fits its label, and the label the tile.
      for (QLabel* text : {line->price(), line->oldPrice()}) {
        // Skips a label that was explicitly hidden, as an old price without a discount may be; its
        // size would mean nothing.
        if (text->isHidden()) continue;
        EXPECT_LE(QFontMetrics(text->font()).horizontalAdvance(text->text()), text->contentsRect().width())
            << text->text().toStdString();
        // The label may be nested deeper in the tile, so its corner is mapped into the tile's
        // coordinates before the rectangles are compared.
        EXPECT_TRUE(card->rect().contains(QRect(text->mapTo(card, QPoint()), text->size())));
      }
      // The badges are drawn over the cover, inside it.
      auto* cover = card->findChild<QWidget*>(QStringLiteral("cover"));
      for (const char* name : {"hidden_badge", "play_badge", "discount_badge"}) {
        auto* badge = card->findChild<QWidget*>(QString::fromLatin1(name));
        // Tiles 0 and 3 have an old price and so a discount badge; tile 1 is both inactive and has
        // a video, so it alone has the other two.
        const bool expected = std::string(name) == "discount_badge" ? (i == 0 || i == 3) : i == 1;
        // An unwanted badge must not exist at all; a hidden one would fail this.
        ASSERT_EQ(badge != nullptr, expected) << name;
        if (!badge) continue;
        EXPECT_EQ(badge->parentWidget(), cover) << name;
        EXPECT_TRUE(badge->isVisibleTo(card)) << name;
        // geometry() is relative to the parent, which was just checked to be the cover, so it can
        // be compared with the cover's rect() directly.
        EXPECT_TRUE(cover->rect().contains(badge->geometry())) << name;
      }
    }
  }
}

TEST_F(MyShop, TheReceiptIsCheckedHereBeforeItGoesUp) {
  OwnerWindow w;
  MyShopScreen* screen = open(w, QStringLiteral("shop-mine-2"));
  ASSERT_TRUE(shown(screen, "payment"));
  // Looks the button up on each call, so the test does not rely on the same button surviving a
  // reload.
  auto upload = [&] { return BusinessWindow::childOf<CardPaymentBox>(screen)->uploadButton(); };
  const QString receiptPath = QStringLiteral("/v1/market/me/shops/shop-mine-2/receipt");

  // A cancelled pick, a text under a picture's name and a file too large: nothing goes up.
  w.pickedImages = {std::nullopt, w.file(QStringLiteral("receipt.jpg"), "not a picture at all"),
                    w.file(QStringLiteral("huge.png"), QByteArray(11 * 1024 * 1024, 'x'))};
  w.tap(upload());
  // A cancelled pick is silent: no toast and, as checked below, no request.
  EXPECT_EQ(w.toast(), QString());
  w.tap(upload());
  EXPECT_EQ(w.toast(), w.t(u"api_RECEIPT_NOT_AN_IMAGE"));
  w.tap(upload());
  EXPECT_EQ(w.toast(), w.t(u"api_RECEIPT_TOO_LARGE"));
  // The two refusals above therefore came from the page's own checks and not from an answer of the
  // server.
  EXPECT_TRUE(w.requests("POST", receiptPath).empty());
  EXPECT_FALSE(screen->uploadingReceipt());

  w.pickedImages = {w.picture(QStringLiteral("receipt.png"))};
  // Pressed without letting the upload run: it is under way, and a second press picks nothing.
  QTest::mouseClick(upload(), Qt::LeftButton);
  // Read before anything waits, because waitFor would let the upload run on and possibly finish.
  EXPECT_TRUE(screen->uploadingReceipt());
  EXPECT_FALSE(upload()->isEnabled());
  // The count is kept before the second click and compared after it; a disabled button ignores the
  // mouse, so the picker must not be asked again.
  const int picks = w.picksAsked;
  QTest::mouseClick(upload(), Qt::LeftButton);
  EXPECT_EQ(w.picksAsked, picks);
  // A successful upload reloads the shop, which is the second load after the one from open().
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  EXPECT_EQ(w.requests("POST", receiptPath).size(), 1u);
  EXPECT_FALSE(screen->uploadingReceipt());
  EXPECT_EQ(w.toast(), w.t(u"ad_receipt_sent"));
  // The fake puts a shop with its receipt under review: the fee is still owed, to upload again.
  EXPECT_EQ(upload()->text(), w.t(u"ad_reupload_receipt"));
}

TEST_F(MyShop, AFailedReceiptUploadSaysSoAndChangesNothing) {
  OwnerWindow w;
  MyShopScreen* screen = open(w, QStringLiteral("shop-mine-2"));
  // Scripting after open() is early enough, since this request is made only when a receipt is
  // uploaded.
  w.server.script("POST", QStringLiteral("/v1/market/me/shops/shop-mine-2/receipt"),
                  {413, R"({"detail":{"code":"RECEIPT_TOO_LARGE"}})"});
  // A real picture passes the page's own checks, so the refusal must come from the server's 413,
  // whose code is shown with the same text as the local one.
  w.pickedImages = {w.picture(QStringLiteral("receipt.png"))};
  w.tap(BusinessWindow::childOf<CardPaymentBox>(screen)->uploadButton());
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploadingReceipt(); }));
  EXPECT_EQ(w.toast(), w.t(u"api_RECEIPT_TOO_LARGE"));
  // Still the load from open(): a failed upload does not reload the page.
  EXPECT_EQ(screen->loadsFinished(), 1);
  EXPECT_TRUE(BusinessWindow::childOf<CardPaymentBox>(screen)->uploadButton()->isEnabled());
}

TEST_F(MyShop, EveryPageItOpensReloadsItWhenItCloses) {
  struct Case {
    const char* tap;
    QString destination;
  };
  // Adding a product and tapping an existing one lead to the same destination.
  const Case cases[] = {{"warehouse", routes::business::Warehouse::kName},
                        {"edit", routes::business::ShopEdit::kName},
                        {"add_product", routes::business::ProductEdit::kName},
                        {"product_card", routes::business::ProductEdit::kName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tap);
    OwnerWindow w;
    MyShopScreen* screen = open(w);
    // Clears the record of pages opened so far, so that the comparison below sees only what the
    // tap opens.
    w.opened.clear();
    // For product_card this takes the first match among the shop's several tiles.
    auto* target = screen->findChild<QWidget*>(QString::fromLatin1(c.tap));
    ASSERT_NE(target, nullptr);
    w.tap(target);
    ASSERT_EQ(w.opened.names(), std::vector<QString>{c.destination});
    EXPECT_NE(w.navigator->top(), screen);
    EXPECT_TRUE(w.navigator->maybePop());
    // Nothing was changed on the opened page, so closing it is by itself enough to cause the
    // second load.
    ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
    EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  }
}

TEST_F(MyShop, AFailedLoadOffersRetryAndOnlyTheNewestLoadIsShown) {
  OwnerWindow w;
  // Only the stats request fails, yet the whole page is expected to show the failure.
  w.server.script("GET", QStringLiteral("/v1/market/me/shops/shop-mine/stats"), {500, R"({"detail":"boom"})"});
  MyShopScreen* screen = open(w);
  ASSERT_EQ(screen->state()->shown(), ServerStateView::Shown::Failure);
  // The detail in the answer is plain text and not an object with a code, so the message names the
  // general SERVER_ERROR.
  EXPECT_EQ(screen->state()->failureText(),
            w.t(u"api_generic", {{QStringLiteral("code"), QStringLiteral("SERVER_ERROR")}}));
  // Two reloads at once: the first one's answer is dropped, the second one's shown.
  screen->reload();
  screen->reload();
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  // Gives the answer to the first reload time to arrive as well. The exact count after it shows
  // that a dropped load is not counted: 1 from opening plus 1 from the newest reload.
  w.settle();
  EXPECT_EQ(screen->loadsFinished(), 2);
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
}

}  // namespace
}  // namespace norvel::testing
