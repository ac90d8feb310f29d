/*
 * Renders the marketplace pages to PNG pictures, once for each language, theme and size given by
 * pictureCases(), with a new window and fake server for each case. The tests share one path: open
 * a page by its route, wait until the page reports its data, wait for its images where it has any
 * to settle, then call renderPng. The order matters, because a render before the waits would catch
 * a half-loaded page. Assertions check that the wanted state was reached, not how the pixels look.
 */
#include "app/features/business/business_widgets.h"
#include "app/features/market/ad_create_screen.h"
#include "app/features/market/ad_payment_screen.h"
#include "app/features/market/product_grid.h"
#include "app/features/market/product_screen.h"
#include "app/features/market/shop_screen.h"
#include "app/features/market/shops_screen.h"
#include "app/routes/business.h"
#include "app/widgets/platform_services.h"
#include "market_window.h"
#include "support/mp4_clip.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;

// Pictures of the buyer's pages in each language, theme and width over the fake server's
// catalogue; each must show its content, not a spinner or an error.
TEST(MarketPictures, TheCatalogueTheShopAndTheProduct) {
  for (const PictureCase& c : pictureCases()) {
    BusinessWindow w(marketOptions({.language = c.language, .dark = c.dark, .size = c.size}));
    // The products must be added before the shop page opens, since the wait on its grid below
    // needs at least 12 of them.
    w.server.addProducts(QStringLiteral("shop-bazaar"), 12);
    auto* shops = w.open<ShopsScreen>(routes::business::Shops{});
    ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 1; }));
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_EQ(shops->state()->shown(), ServerStateView::Shown::Content);
    renderPng(w.window.get(), c.size, pictureName("market", "shops", c.language, c.dark, c.size));

    auto* shop =
        w.open<ShopScreen>(routes::business::ShopPage{.shopId = QStringLiteral("shop-bazaar"), .name = QStringLiteral("Chorsu Bazaar")});
    // Both halves are needed: the shop is dereferenced for the product page's route, and the
    // grid's products are read by index.
    ASSERT_TRUE(w.waitFor([&] { return shop->shop().has_value() && shop->grid()->products().size() >= 12; }));
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "shop", c.language, c.dark, c.size));

    const auto& products = shop->grid()->products();
    ASSERT_GE(products.size(), 12u);
    // A product with a discount and two pictures, and one with a video before its picture.
    Product shown = products[0];
    // Appended, so the fourth product's first medium comes after the media the first product
    // already has. The change is made to a copy and leaves the grid's product alone.
    shown.media.push_back(products[3].media.front());
    // An old price 30000 above the current one gives a discount whatever the seeded price is.
    shown.oldPriceUzs = shown.priceUzs + 30000;
    auto* product = w.open<ProductScreen>(routes::business::ProductPage{.product = shown, .shop = *shop->shop()});
    ASSERT_NE(product, nullptr);
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "product", c.language, c.dark, c.size));
  }
}

TEST(MarketPictures, EmptyAndUnavailableStates) {
  for (const PictureCase& c : pictureCases()) {
    // Wider cases are skipped before a window is built for them; a width of exactly 800 still
    // runs.
    if (c.size.width() > 800) continue;
    // The region is what sets this window apart from the first test's, and the shops page is
    // expected to come out empty for it.
    BusinessWindow w(
        marketOptions({.language = c.language, .dark = c.dark, .size = c.size, .region = QStringLiteral("Xorazm")}));
    auto* shops = w.open<ShopsScreen>(routes::business::Shops{});
    ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 1; }));
    EXPECT_TRUE(shops->showsEmpty());
    renderPng(w.window.get(), c.size, pictureName("market", "shops_empty", c.language, c.dark, c.size));
    // The route carries a name as well as the id, so a page can be asked for a shop that it then
    // reports as unavailable.
    auto* gone =
        w.open<ShopScreen>(routes::business::ShopPage{.shopId = QStringLiteral("gone"), .name = QStringLiteral("Chorsu Bazaar")});
    ASSERT_TRUE(w.waitFor([&] { return gone->showsUnavailable(); }));
    renderPng(w.window.get(), c.size, pictureName("market", "shop_gone", c.language, c.dark, c.size));
  }
}

TEST(MarketPictures, TheNewAdvertisementAndItsPayment) {
  for (const PictureCase& c : pictureCases()) {
    BusinessWindow w(marketOptions({.language = c.language, .dark = c.dark, .size = c.size}));
    auto* create = w.open<AdCreateScreen>(routes::business::AdCreate{});
    ASSERT_NE(create, nullptr);
    // The total is an empty optional at first; waiting for it keeps the price part of the form
    // from being drawn unfinished.
    ASSERT_TRUE(w.waitFor([&] { return create->total().has_value(); }));
    create->titleField()->setText(QStringLiteral("Chorsu Bazaar delivers"));
    create->textField()->setPlainText(QStringLiteral("Dried fruit and spices at your door within two hours"));
    // A server path is typed straight into the field, so the first picture and the later submit
    // need no upload.
    create->mediaField()->setText(QStringLiteral("/media/banner-bazaar.png"));
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "ad_create", c.language, c.dark, c.size));
    // A picked file that is no picture: refused under the address, which stays.
    QTemporaryDir files;
    // The name ends in .png while the content is plain text, so a check of the extension alone
    // would let it through.
    const QString notes = files.filePath(QStringLiteral("notes.png"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The path is captured by value, but a coroutine lambda reads its captures from the closure,
    // so the stored callback has to outlive the task it returns.
    w.scope->services().pickImage = [notes](int, int) -> QCoro::Task<std::optional<QString>> { co_return notes; };
    w.tap(create->uploadButton());
    EXPECT_TRUE(w.waitFor([&] { return !create->errorOf(QStringLiteral("media")).isEmpty(); }));
    // The vertical margin of 120 pixels brings the space around the button into view too, where
    // the refusal is shown.
    create->scrollArea()->ensureWidgetVisible(create->uploadButton(), 0, 120);
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "ad_create_refused", c.language, c.dark, c.size));
    // The refusal's toast has had its time.
    w.td.clock.advance(10s);
    w.settle();
    // Scrolled to the very end, so the picture holds the bottom of the form.
    create->scrollArea()->verticalScrollBar()->setValue(create->scrollArea()->verticalScrollBar()->maximum());
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "ad_create_end", c.language, c.dark, c.size));
    w.tap(create->submitButton());
    // The cast gives null while another page is on top, so this waits for both the navigation and
    // the right type; the same cast below is then not null.
    ASSERT_TRUE(w.waitFor([&] { return dynamic_cast<AdPaymentScreen*>(w.navigator->top()) != nullptr; }));
    auto* payment = dynamic_cast<AdPaymentScreen*>(w.navigator->top());
    ASSERT_TRUE(w.waitFor([&] { return payment->configLoaded(); }));
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "ad_payment", c.language, c.dark, c.size));
  }
}

// A video of more than a minute refused under the address, and a shorter one going up with the
// part sent on the button's ring.
TEST(MarketPictures, ALongVideoRefusedAndAnUploadUnderWay) {
  // The clips are made once and shared by all cases; the directory removes them when the test
  // ends.
  QTemporaryDir files;
  const QString longClip = files.filePath(QStringLiteral("long.mp4"));
  const QString shortClip = files.filePath(QStringLiteral("short.mp4"));
  // 61 seconds is just over the one-minute limit, and the 5 seconds of the other clip are well
  // under it.
  ASSERT_TRUE(test::makeMp4Clip(longClip, 61));
  ASSERT_TRUE(test::makeMp4Clip(shortClip, 5));
  for (const PictureCase& c : pictureCases(QSize(480, 800), QSize(1280, 800))) {
    BusinessWindow w(marketOptions({.language = c.language, .dark = c.dark, .size = c.size}));
    auto* create = w.open<AdCreateScreen>(routes::business::AdCreate{});
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return create->total().has_value(); }));
    create->titleField()->setText(QStringLiteral("Chorsu Bazaar delivers"));
    w.tap(create->videoToggle());
    // Captured by reference below, so assigning another path later changes what the same picker
    // returns.
    QString picked = longClip;
    w.scope->services().handoff.pickVideo = [&picked](QStringList) -> QCoro::Task<std::optional<QString>> {
      co_return picked;
    };
    w.tap(create->uploadButton());
    ASSERT_TRUE(w.waitFor([&] { return !create->errorOf(QStringLiteral("media")).isEmpty(); }, 8000));
    create->scrollArea()->ensureWidgetVisible(create->uploadButton(), 0, 120);
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("market", "ad_create_video_long", c.language, c.dark, c.size));
    // As in the test above, time is moved on so that the refusal's toast is not in the next
    // picture.
    w.td.clock.advance(10s);
    w.settle();
    picked = shortClip;
    // Scripted before the tap, and held for 3000 ms, so that the upload stays unanswered long
    // enough to be seen in progress.
    w.server.script("POST", QStringLiteral("/v1/media"),
                    test::ScriptedAnswer{.body = R"({"type":"video","url":"/media/short.mp4"})", .holdMs = 3000});
    w.tap(create->uploadButton());
    // The picture is taken straight after progress appears, because the upload must still be
    // running in it.
    ASSERT_TRUE(w.waitFor([&] { return create->shownProgress().has_value(); }, 8000));
    renderPng(w.window.get(), c.size, pictureName("market", "ad_create_uploading", c.language, c.dark, c.size));
  }
}

}  // namespace
}  // namespace norvel::testing
