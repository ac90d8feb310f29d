/*
 * Opens the owner's shop, shop editor, product editor, warehouse and movement sheet in a real
 * window over the loopback server, and writes a PNG of each. Every picture case gets a fresh
 * OwnerWindow, so nothing typed, scrolled or uploaded in one case shows in the next. A test brings
 * its page into the wanted state, waits for the pictures, checks that state and only then renders.
 * The checks matter because renderPng would draw a half-loaded page just as readily.
 */
#include "app/features/market/my_shop_screen.h"
#include "app/features/market/owner_widgets.h"
#include "app/features/market/product_edit_screen.h"
#include "app/features/market/shop_edit_screen.h"
#include "app/features/market/warehouse_screen.h"
#include "app/routes/business.h"
#include "owner_window.h"

#include <QScrollArea>
#include <QScrollBar>

namespace norvel::testing {
namespace {

// Pictures of the owner's pages in each language, theme and width, on the loopback catalogue:
// each must show its content (not a spinner, not an error).

TEST(OwnerPictures, TheOwnersShop) {
  for (const PictureCase& c : pictureCases()) {
    for (const char* id : {"shop-mine", "shop-mine-2"}) {
      OwnerWindow w({.language = c.language, .dark = c.dark, .size = c.size});
      auto* screen =
          w.open<MyShopScreen>(routes::business::MyShop{.shopId = QString::fromLatin1(id)});
      ASSERT_NE(screen, nullptr);
      ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
      ASSERT_TRUE(w.waitForPictures());
      // The wait above ends with the first finished load; this check is what tells the shop's
      // content from an error page.
      EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
      // The id is a plain char pointer, so it is wrapped in std::string to compare the text and
      // not the addresses.
      const bool paying = std::string(id) == "shop-mine-2";
      renderPng(w.window.get(), c.size, pictureName("owner", paying ? "shop_fee" : "shop", c.language, c.dark, c.size));
      if (paying) continue;
      // The lower half: products and actions.
      screen->scrollArea()->verticalScrollBar()->setValue(screen->scrollArea()->verticalScrollBar()->maximum());
      // Scrolling can bring pictures into view that were not needed for the first render, so they
      // are waited for again.
      ASSERT_TRUE(w.waitForPictures());
      renderPng(w.window.get(), c.size, pictureName("owner", "shop_end", c.language, c.dark, c.size));
    }
  }
}

TEST(OwnerPictures, TheEditors) {
  for (const PictureCase& c : pictureCases()) {
    OwnerWindow w({.language = c.language, .dark = c.dark, .size = c.size});
    const Shop shop = w.ownShop();
    auto* shopEditor =
        w.open<ShopEditScreen>(routes::business::ShopEdit{.shop = shop});
    ASSERT_NE(shopEditor, nullptr);
    // An empty name makes the save stop at the form, so the picture shows the editor with its
    // refusal and no save running.
    shopEditor->nameField()->setText(QString());
    spawn(shopEditor->save(), "refused");
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_FALSE(shopEditor->saving());
    renderPng(w.window.get(), c.size, pictureName("owner", "shop_edit", c.language, c.dark, c.size));
    w.navigator->maybePop();
    w.settle();
    auto* productEditor = w.open<ProductEditScreen>(
        routes::business::ProductEdit{.shopId = shop.id, .product = shop.products.front()});
    ASSERT_NE(productEditor, nullptr);
    // The product's own pictures first: the server answers nothing from here on.
    ASSERT_TRUE(w.waitForPictures());
    // Silence keeps the upload open, so uploading() stays true for as long as the render takes.
    w.server.setNeverAnswer(true);
    w.pickedMedia = {{w.picture(QStringLiteral("jar.png"))}};
    spawn(productEditor->addPhotos(), "photo");
    // The upload is all sent (the server has read it) and waits for its answer.
    ASSERT_TRUE(w.waitFor([&] { return !w.requests("POST", QStringLiteral("/v1/media")).empty(); }));
    EXPECT_TRUE(productEditor->uploading());
    renderPng(w.window.get(), c.size, pictureName("owner", "product_edit", c.language, c.dark, c.size));
    w.server.setNeverAnswer(false);
  }
}

TEST(OwnerPictures, TheWarehouseAndItsSheet) {
  for (const PictureCase& c : pictureCases()) {
    OwnerWindow w({.language = c.language, .dark = c.dark, .size = c.size});
    const Shop shop = w.ownShop();
    auto* screen =
        w.open<WarehouseScreen>(routes::business::Warehouse{.shop = shop});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_FALSE(screen->movements().empty());
    renderPng(w.window.get(), c.size, pictureName("owner", "warehouse", c.language, c.dark, c.size));
    w.tap(screen->addButton());
    // topAs tries the top page itself and then its children, so the sheet is found even when a
    // modal page wraps it.
    auto* sheet = w.topAs<MovementSheet>();
    ASSERT_NE(sheet, nullptr);
    w.tap(sheet->kindChip(StockKind::adjust));
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("owner", "movement", c.language, c.dark, c.size));
  }
}

}  // namespace
}  // namespace norvel::testing
