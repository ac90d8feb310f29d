/*
 * Renders the business home, its offline state, the banner strip and the consent dialog as
 * pictures, across languages and themes. Each combination gets a fresh BusinessWindow, and where
 * there is content the tests wait for the data and then the images, since an earlier shot could
 * catch a half-loaded page. No picture is compared with a reference; the assertions cover the
 * state behind it.
 */
#include "app/features/business/business_screen.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/hub_banners.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "business_window.h"

#include <QVBoxLayout>

namespace norvel::testing {
namespace {

// Pictures of every screen of the marketplace's home in each language, theme and width, with
// the fake server's catalogue; each must show its content (not a spinner, not an error).
TEST(BusinessPictures, TheBusinessHome) {
  for (const PictureCase& c : pictureCases()) {
    BusinessWindow w({.language = c.language, .dark = c.dark, .size = c.size});
    auto* screen = w.open<BusinessScreen>(routes::hub::Business{});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
    // The logos and previews arrive over the loopback.
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
    const QImage shot = renderPng(w.window.get(), c.size, pictureName("business", "home", c.language, c.dark, c.size));
    EXPECT_FALSE(shot.isNull());
  }
}

TEST(BusinessPictures, TheOfflineState) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      const QSize size(380, 700);
      // The .invalid top-level domain is reserved and does not resolve, so the load fails as
      // offline. A failed load counts in loadsFinished too, which is what ends the wait below.
      BusinessWindow w(
          {.language = language, .dark = dark, .size = size, .baseUrl = QStringLiteral("https://velq-api.invalid")});
      auto* screen = w.open<BusinessScreen>(routes::hub::Business{});
      ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }, 10000));
      EXPECT_EQ(screen->state()->trouble(), ServerTrouble::Offline);
      renderPng(w.window.get(), size, pictureName("business", "offline", language, dark, size));
    }
  }
}

TEST(BusinessPictures, TheBannerStripAndTheConsent) {
  for (const PictureCase& c : pictureCases()) {
    for (bool withAds : {true, false}) {
      BusinessWindow w({.language = c.language, .dark = c.dark, .size = c.size, .catalogue = withAds});
      auto* page = new QWidget;
      page->setObjectName(QStringLiteral("page"));
      auto* column = new QVBoxLayout(page);
      column->setContentsMargins(12, 12, 12, 12);
      auto* banners = new HubBanners(*w.container);
      column->addWidget(banners);
      column->addStretch(1);
      w.navigator->setHome(page);
      if (withAds) {
        ASSERT_TRUE(w.waitFor([&] { return banners->adCount() > 0; }));
      } else {
        // Without ads adCount cannot signal that the strip has loaded, so the wait is for the ads
        // request itself.
        ASSERT_TRUE(w.waitFor([&] { return !w.requests("GET", QStringLiteral("/v1/ads/active")).empty(); }));
      }
      ASSERT_TRUE(w.waitForPictures());
      renderPng(w.window.get(), c.size,
                pictureName("business", withAds ? "banners" : "promo", c.language, c.dark, c.size));
      // The consent picture's name does not depend on withAds, so it is taken in one pass only;
      // otherwise the second would write the same name again.
      if (withAds) continue;
      // Spawned instead of run to its end, because the dialog must stay open while its picture is
      // taken.
      spawn(open(w.navigator, routes::home::ProfileSharingConsent{}), "consent");
      w.settle();
      ASSERT_TRUE(w.navigator->topIsModal());
      renderPng(w.window.get(), c.size, pictureName("business", "consent", c.language, c.dark, c.size));
    }
  }
}

}  // namespace
}  // namespace norvel::testing
