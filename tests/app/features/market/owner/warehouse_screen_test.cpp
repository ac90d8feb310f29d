/*
 * Drives the stock history screen and the sheet that records a movement against a test server,
 * checking both what is shown and what was requested. Opening the screen loads the first page; a
 * test then asks for an older page or enters a movement. The tests wait on the count of finished
 * loads, which rises for failed loads too, so reaching 2 means that the second answer was handled,
 * not that it succeeded. Scripted answers must be set before the screen opens, because opening
 * uses the first.
 */
#include "app/features/market/warehouse_screen.h"

#include "app/features/market/owner_widgets.h"
#include "app/routes/business.h"
#include "owner_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace norvel::testing {
namespace {

using Json = nlohmann::ordered_json;

const QString kHistory = QStringLiteral("/v1/market/me/shops/shop-mine/stock");

// Returns after the first load has finished, so tests can read the list straight away. The
// expectations here do not stop a test, and the result can be null.
WarehouseScreen* openWarehouse(OwnerWindow& w, const Shop& shop) {
  auto* screen =
      w.open<WarehouseScreen>(routes::business::Warehouse{.shop = shop});
  EXPECT_NE(screen, nullptr);
  if (screen) {
    EXPECT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
  }
  return screen;
}

// Ids count down from firstId, newest first: movements(1000, 100) ends at 901, which is the id the
// next page is then asked to start before.
QByteArray movements(std::int64_t firstId, int count) {
  Json out = Json::array();
  for (int i = 0; i < count; ++i) {
    out.push_back(Json{{"id", firstId - i}, {"product_title", "Honeycomb"}, {"kind", "in"}, {"quantity", 1}});
  }
  return QByteArray::fromStdString(out.dump());
}

MovementSheet* openSheet(OwnerWindow& w, WarehouseScreen* screen) {
  w.tap(screen->addButton());
  EXPECT_TRUE(w.navigator->topIsModal());
  return w.topAs<MovementSheet>();
}

TEST(Warehouse, ShowsTheHistoryNewestFirst) {
  OwnerWindow w;
  WarehouseScreen* screen = openWarehouse(w, w.ownShop());
  ASSERT_EQ(screen->movements().size(), 6u);
  EXPECT_EQ(screen->movements()[0].kind, StockKind::adjust);
  EXPECT_EQ(screen->movements()[5].kind, StockKind::stockIn);
  // Fewer than a full page: that was all.
  EXPECT_FALSE(screen->morePages());
  EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("more_row"))->isVisibleTo(screen));
  const auto tiles = screen->findChildren<QWidget*>(QStringLiteral("movement"));
  ASSERT_EQ(tiles.size(), 6);
  // A movement without a price may have no price label at all; that reads as an empty string here,
  // just as an empty label would.
  auto shown = [&](int i) {
    auto* price = tiles[i]->findChild<QLabel*>(QStringLiteral("unit_price"));
    return std::pair(tiles[i]->findChild<QLabel*>(QStringLiteral("quantity"))->text(),
                     price ? price->text() : QString());
  };
  const Strings en(QStringLiteral("en"));
  EXPECT_EQ(shown(0), std::pair(QStringLiteral("-11"), QString()));
  EXPECT_EQ(shown(1), std::pair(QStringLiteral("+1"), formatUzs(en, 1250000)));
  EXPECT_EQ(shown(2), std::pair(QStringLiteral("-3"), formatUzs(en, 350000)));
  // Only the two ends are compared, the kind in front and the note behind. What stands between
  // them is left open.
  const QString subtitle = tiles[1]->findChild<QLabel*>(QStringLiteral("subtitle"))->text();
  EXPECT_TRUE(subtitle.startsWith(w.t(u"stock_return") + QStringLiteral(" · "))) << subtitle.toStdString();
  EXPECT_TRUE(subtitle.endsWith(QStringLiteral(" · Jar cracked in delivery"))) << subtitle.toStdString();
  EXPECT_TRUE(screen->addButton()->isVisibleTo(screen));
}

TEST(Warehouse, AFullPageOffersTheNextAndAnEmptyOneEndsThePaging) {
  OwnerWindow w;
  w.server.script("GET", kHistory, {200, movements(1000, WarehouseScreen::kPageSize)});
  w.server.script("GET", kHistory, {200, "[]"});
  WarehouseScreen* screen = openWarehouse(w, w.ownShop());
  ASSERT_EQ(screen->movements().size(), 100u);
  ASSERT_TRUE(screen->morePages());
  ASSERT_TRUE(screen->moreButton()->isVisibleTo(screen));
  w.tap(screen->moreButton());
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  const auto asked = w.requests("GET", kHistory);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].queryValue(QStringLiteral("before_id")), std::nullopt);
  // The cursor is the lowest id already held: 1000 - 99 = 901.
  EXPECT_EQ(asked[1].queryValue(QStringLiteral("before_id")), QStringLiteral("901"));
  // The empty page leaves the 100 rows alone and only ends the paging. A history of exactly 100
  // rows therefore costs one extra request.
  EXPECT_EQ(screen->movements().size(), 100u);
  EXPECT_FALSE(screen->morePages());
  EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("more_row"))->isVisibleTo(screen));
}

TEST(Warehouse, AFailedLoadKeepsTheListAndItsButton) {
  OwnerWindow w;
  w.server.script("GET", kHistory, {200, movements(1000, WarehouseScreen::kPageSize)});
  // The body names no error code, so the toast has to fall back to SERVER_ERROR.
  w.server.script("GET", kHistory, {503, "{}"});
  WarehouseScreen* screen = openWarehouse(w, w.ownShop());
  w.tap(screen->moreButton());
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  EXPECT_EQ(w.toast(), w.t(u"api_generic", {{QStringLiteral("code"), QStringLiteral("SERVER_ERROR")}}));
  EXPECT_EQ(screen->movements().size(), 100u);
  // The button stays so that the same page can be asked for again.
  EXPECT_TRUE(screen->moreButton()->isVisibleTo(screen));
}

TEST(Warehouse, AShopWithoutProductsShowsOnlyItsHistory) {
  OwnerWindow w;
  WarehouseScreen* screen = openWarehouse(w, w.ownShop(QStringLiteral("shop-mine-2")));
  // Without a product there is nothing to record a movement for, so the button is hidden while the
  // history still loads.
  EXPECT_FALSE(screen->addButton()->isVisibleTo(screen));
  EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("empty"))->isVisibleTo(screen));
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("empty_text"))->text(), w.t(u"stock_empty"));
}

TEST(Warehouse, AMovementIsSentOnceAndTheHistoryStartsAgain) {
  OwnerWindow w;
  const Shop shop = w.ownShop();
  WarehouseScreen* screen = openWarehouse(w, shop);
  MovementSheet* sheet = openSheet(w, screen);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->kind(), StockKind::stockIn);
  EXPECT_EQ(sheet->quantityField()->text(), QStringLiteral("1"));
  EXPECT_FALSE(sheet->priceField()->isVisibleTo(sheet));
  // A correction downwards, then a sale: the direction set stays with the sale.
  w.tap(sheet->kindChip(StockKind::adjust));
  ASSERT_TRUE(sheet->directionButton(-1)->isVisibleTo(sheet));
  w.tap(sheet->directionButton(-1));
  w.tap(sheet->kindChip(StockKind::sale));
  EXPECT_FALSE(sheet->directionButton(-1)->isVisibleTo(sheet));
  ASSERT_TRUE(sheet->priceField()->isVisibleTo(sheet));
  // Choosing a product puts its price over what was typed.
  sheet->priceField()->setText(QStringLiteral("5"));
  // chooseProduct takes a position in the shop's product list, not an id. The shop has to hold
  // p-comb: a miss would give products.size(), one past the last.
  const int comb = static_cast<int>(
      std::find_if(shop.products.begin(), shop.products.end(), [](const Product& p) { return p.id == u"p-comb"; }) -
      shop.products.begin());
  sheet->chooseProduct(comb);
  EXPECT_EQ(sheet->priceField()->text(), QStringLiteral("350000"));
  sheet->quantityField()->setText(QStringLiteral("2"));
  sheet->noteField()->setText(QStringLiteral("  market day "));
  // Three presses before the server can answer (no event runs between them): a tap that lets
  // the answer in could close the sheet under the next one.
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  // Calling submit directly goes round the button, so merely disabling the button after the first
  // press would not be enough to keep this from sending again.
  spawn(sheet->submit(), "third press");
  // Both conditions are needed: the checks below read the reloaded list, and a closed sheet alone
  // does not mean that the reload has finished.
  ASSERT_TRUE(w.waitFor([&] { return !w.navigator->topIsModal() && screen->loadsFinished() >= 2; }));
  const auto sent = w.requests("POST", QStringLiteral("/v1/market/me/products/p-comb/stock"));
  ASSERT_EQ(sent.size(), 1u);
  // The note goes out trimmed, and the direction is the -1 chosen for the correction before the
  // switch to a sale.
  EXPECT_EQ(
      sent[0].json(),
      Json({{"kind", "sale"}, {"quantity", 2}, {"direction", -1}, {"unit_price_uzs", 350000}, {"note", "market day"}}));
  // Loaded again from the first page: the sale is on top.
  const auto asked = w.requests("GET", kHistory);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].queryValue(QStringLiteral("before_id")), std::nullopt);
  ASSERT_EQ(screen->movements().size(), 7u);
  EXPECT_EQ(screen->movements()[0].kind, StockKind::sale);
  // The request carried a quantity of 2; the history gives it back signed, because a sale lowers
  // the stock.
  EXPECT_EQ(screen->movements()[0].quantity, -2);
}

TEST(Warehouse, NoQuantityOrARefusalKeepsTheSheetAsItWas) {
  OwnerWindow w;
  const Shop shop = w.ownShop();
  WarehouseScreen* screen = openWarehouse(w, shop);
  MovementSheet* sheet = openSheet(w, screen);
  ASSERT_NE(sheet, nullptr);
  const QString anyStock = QStringLiteral("/v1/market/me/products/");
  for (const char* quantity : {"", "0", "  "}) {
    sheet->quantityField()->setText(QString::fromLatin1(quantity));
    w.tap(sheet->doneButton());
    EXPECT_TRUE(w.navigator->topIsModal()) << quantity;
  }
  // A request sent by mistake could still be under way; settling first gives it the chance to
  // arrive before its absence is checked.
  w.settle();
  // The prefix matches the stock address of whichever product the sheet had chosen.
  for (const test::RecordedRequest& r : w.server.requests()) {
    EXPECT_FALSE(r.method == "POST" && r.path().startsWith(anyStock));
  }

  // Selling more than there is: the server refuses and the sheet keeps what was entered.
  w.tap(sheet->kindChip(StockKind::sale));
  sheet->chooseProduct(0);
  sheet->quantityField()->setText(QStringLiteral("999"));
  sheet->noteField()->setText(QStringLiteral("wholesale"));
  w.tap(sheet->doneButton());
  ASSERT_TRUE(w.waitFor([&] { return sheet->quantityField()->error().has_value(); }));
  EXPECT_EQ(sheet->quantityField()->error(), w.t(u"api_STOCK_NOT_ENOUGH"));
  EXPECT_EQ(w.toast(), w.t(u"api_STOCK_NOT_ENOUGH"));
  EXPECT_TRUE(w.navigator->topIsModal());
  EXPECT_EQ(sheet->quantityField()->text(), QStringLiteral("999"));
  EXPECT_EQ(sheet->noteField()->text(), QStringLiteral("wholesale"));
  EXPECT_EQ(sheet->kind(), StockKind::sale);
  // Saving has ended and the button works again, so the quantity can be corrected and sent without
  // opening the sheet anew.
  EXPECT_FALSE(sheet->saving());
  EXPECT_TRUE(sheet->doneButton()->isEnabled());
  // A refused movement changes nothing in the history, so there is no second load.
  EXPECT_EQ(screen->loadsFinished(), 1);
}

}  // namespace
}  // namespace norvel::testing
