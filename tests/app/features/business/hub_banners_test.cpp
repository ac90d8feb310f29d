#include "app/features/business/hub_banners.h"

#include "app/features/business/ad_banner_card.h"
#include "app/features/business/business_screen.h"
#include "app/features/business/hub_region.h"
#include "app/routes/hub.h"
#include "business_window.h"
#include "support/log_capture.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace norvel::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Keeps a reference to the window, which must therefore be declared before the strip. The banners
// belong to the page once the layout has taken them in.
struct Strip {
  BusinessWindow& w;
  HubBanners* banners = nullptr;

  explicit Strip(BusinessWindow& window) : w(window) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    banners = new HubBanners(*w.container);
    column->addWidget(banners);
    // The stretch takes the spare height, so the strip stays at its own height at the top.
    column->addStretch(1);
    w.navigator->setHome(page);
    w.settle();
  }
  // Counts ads and not pages, because a strip with no ads still has one page, the promo.
  bool loaded(int ads) {
    return w.waitFor([&] { return banners->adCount() == ads; });
  }
  // One rotation step of the strip's clock, and the turn's animation to its end.
  void tick() {
    w.td.clock.advance(HubBanners::kTurn);
    finishTurn();
  }
  // Runs the page turn under way, if any, to its end in ten steps, letting events (and paints)
  // run after each: the pages are placed at in-between offsets as on screen, without waiting for
  // the animation in real time. The turn has ended when this returns.
  void finishTurn() {
    // Searching direct children keeps an animation deeper inside a page from being taken for the
    // turn. A failed ASSERT leaves this helper alone; the calling test goes on.
    auto* animation = banners->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(animation, nullptr);
    // At least 1, because a duration under 10 would divide to a step of 0 and the loop would never
    // end.
    const int step = std::max(1, animation->duration() / 10);
    while (animation->state() == QAbstractAnimation::Running) {
      // Capped at the duration: reaching exactly that time is what makes Qt stop the animation and
      // so ends the loop.
      animation->setCurrentTime(std::min(animation->currentTime() + step, animation->duration()));
      w.settle();
    }
    w.settle();
    ASSERT_EQ(animation->state(), QAbstractAnimation::Stopped);
  }
};

void runAds(test::FakeVelqServer& server, const QString& region, int count) { server.addRunningAds(region, count); }

TEST(HubBanners, WithoutAdsThePromoStandsAloneAndOpensTheBusinessHome) {
  BusinessWindow w({.catalogue = false, .region = QStringLiteral("Jizzax")});
  Strip strip(w);
  // The ad count is zero before and after the answer, so it cannot show that the server was asked;
  // the recorded request can.
  ASSERT_TRUE(w.waitFor([&] { return !w.requests("GET", QStringLiteral("/v1/ads/active")).empty(); }));
  w.settle();
  EXPECT_EQ(strip.banners->pageCount(), 1);
  EXPECT_FALSE(strip.banners->marksShown());
  ASSERT_NE(strip.banners->currentView(), nullptr);
  EXPECT_EQ(strip.banners->currentView()->objectName(), QStringLiteral("promo_card"));
  // A full turn of the clock with a single page must leave the strip where it is.
  strip.tick();
  EXPECT_EQ(strip.banners->currentIndex(), 0);
  w.tap(strip.banners->currentView());
  ASSERT_FALSE(w.opened.empty());
  EXPECT_EQ(w.opened.lastName(), routes::hub::Business::kName);
  EXPECT_NE(dynamic_cast<BusinessScreen*>(w.navigator->top()), nullptr);
}

TEST(HubBanners, AnUnreachableServerShowsThePromoAndLogsOnce) {
  test::LogCapture log;
  // The .invalid domain is reserved and never resolves, so the request fails without a server. The
  // log capture above exists first, to catch whatever is logged from the start.
  BusinessWindow w({.baseUrl = QStringLiteral("https://velq-api.invalid")});
  Strip strip(w);
  // A longer limit than the other waits, as the failing name lookup runs in real time.
  ASSERT_TRUE(w.waitFor([&] { return log.contains("active ads unavailable: "); }, 10000));
  EXPECT_EQ(strip.banners->pageCount(), 1);
  EXPECT_EQ(strip.banners->currentView()->objectName(), QStringLiteral("promo_card"));
}

TEST(HubBanners, OneAdIsOnePageWithoutMarksOrTurns) {
  BusinessWindow w({.catalogue = false, .region = QStringLiteral("Navoiy")});
  runAds(w.server, QStringLiteral("Navoiy"), 1);
  Strip strip(w);
  ASSERT_TRUE(strip.loaded(1));
  EXPECT_EQ(strip.banners->pageCount(), 1);
  EXPECT_FALSE(strip.banners->marksShown());
  // The ad takes the promo's place instead of standing beside it.
  EXPECT_NE(dynamic_cast<AdBannerCard*>(strip.banners->currentView()), nullptr);
  strip.tick();
  EXPECT_EQ(strip.banners->currentIndex(), 0);
}

TEST(HubBanners, ThreeAdsTurnEverySixSecondsAndGoOnFromASwipe) {
  BusinessWindow w({.catalogue = false, .region = QStringLiteral("Navoiy")});
  runAds(w.server, QStringLiteral("Navoiy"), 3);
  Strip strip(w);
  ASSERT_TRUE(strip.loaded(3));
  EXPECT_TRUE(strip.banners->marksShown());
  std::vector<int> seen{strip.banners->currentIndex()};
  // At 5900 ms, 100 ms before the sixth second, the first page must still be up.
  w.td.clock.advance(milliseconds(5900));
  w.settle();
  EXPECT_EQ(strip.banners->currentIndex(), 0);
  for (int i = 0; i < 3; ++i) {
    strip.tick();
    seen.push_back(strip.banners->currentIndex());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
  // The strip is back at 0 here. Jumping to 2 and ticking once must give 0 again, by wrapping; had
  // the clock kept its own count, the tick would lead to 1.
  strip.banners->showPage(2);
  strip.finishTurn();
  strip.tick();
  EXPECT_EQ(strip.banners->currentIndex(), 0);
}

TEST(HubBanners, ADragTurnsThePageAndIsNoTap) {
  BusinessWindow w({.catalogue = false, .region = QStringLiteral("Navoiy")});
  runAds(w.server, QStringLiteral("Navoiy"), 3);
  Strip strip(w);
  ASSERT_TRUE(strip.loaded(3));
  QWidget* page = strip.banners->currentView();
  const QPoint from = page->rect().center();
  QTest::mousePress(page, Qt::LeftButton, {}, from);
  // Six moves, from 10 to 160 pixels to the left, so the drag grows gradually as a hand's would.
  for (int dx = 10; dx <= 160; dx += 30) {
    // Qt reports a drag as a move caused by no button with the left one held, hence the two
    // different button arguments.
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x() - dx, from.y()),
                     page->mapToGlobal(QPointF(from.x() - dx, from.y())), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &move);
  }
  QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(from.x() - 160, from.y()));
  strip.finishTurn();
  EXPECT_EQ(strip.banners->currentIndex(), 1);
  // The release lands after a drag, so it must neither open the ad's link nor a page.
  EXPECT_TRUE(w.launched.empty());
  EXPECT_TRUE(w.opened.empty());
}

TEST(HubBanners, SwitchingTheRegionLoadsItsAdsAndStartsOverWhenTheIndexIsBeyond) {
  BusinessWindow w({.catalogue = false, .region = QStringLiteral("Navoiy")});
  runAds(w.server, QStringLiteral("Navoiy"), 3);
  runAds(w.server, QStringLiteral("Samarqand"), 2);
  Strip strip(w);
  ASSERT_TRUE(strip.loaded(3));
  // Jumps without animation, so there is no turn to finish. Index 2 is the last of three pages and
  // does not exist among the two that follow.
  strip.banners->showPage(2, false);
  const QString firstKey = strip.banners->viewKey();
  w.container->notifier(hubRegionProvider).select(QStringLiteral("Samarqand"));
  ASSERT_TRUE(strip.loaded(2));
  EXPECT_EQ(strip.banners->currentIndex(), 0);
  // A new key shows that the paged view was replaced along with the ads.
  EXPECT_NE(strip.banners->viewKey(), firstKey);
  EXPECT_EQ(w.prefs->getString(QStringLiteral("hubRegion")), QStringLiteral("Samarqand"));
  const auto asked = w.requests("GET", QStringLiteral("/v1/ads/active"));
  // At least one request per region; the check also guards the call to back() below.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked.back().queryValue(QStringLiteral("region")), QStringLiteral("Samarqand"));
}

TEST(HubBanners, OfFiftyPagesOnlyTheShownOneAndItsNeighboursExist) {
  BusinessWindow w({.catalogue = false, .region = QStringLiteral("Navoiy")});
  runAds(w.server, QStringLiteral("Navoiy"), 50);
  Strip strip(w);
  ASSERT_TRUE(strip.loaded(50));
  const int views = strip.banners->viewsMade();
  // Sixty turns over fifty pages pass the end once, so the wrap from 49 to 0 is covered and the
  // index ends at 10.
  for (int i = 0; i < 60; ++i) {
    strip.banners->turn();
    strip.finishTurn();
    // Three is the shown page and one neighbour on either side, counted after the turn has ended.
    EXPECT_LE(strip.banners->pageViews().size(), 3u);
  }
  EXPECT_EQ(strip.banners->currentIndex(), 60 % 50);
  EXPECT_EQ(strip.banners->viewsMade(), views);  // the same paged view all along
}

TEST(AdLinks, OnlyWebAddressesOpenAndOnlyThroughTheLinkRoad) {
  BusinessWindow w({.catalogue = false});
  auto* view = new QWidget;
  w.navigator->setHome(view);
  w.settle();
  test::LogCapture log;
  for (const char* link : {"javascript:alert(1)", "file:///home/user/.ssh/id_rsa", "tg://resolve?domain=durov",
                           "mailto:a@b.example", "tel:+998712000000", "intent://x#Intent;end", ""}) {
    Ad ad;
    ad.linkUrl = QString::fromLatin1(link);
    openAdLink(view, ad);
    // Gives a launch that comes late the chance to show before the list is checked. The refused
    // links run first because launches add up in one list.
    w.settle();
  }
  EXPECT_TRUE(w.launched.empty());
  Ad web;
  web.linkUrl = QStringLiteral("https://bazaar.example/sale");
  openAdLink(view, web);
  // Opening is not immediate, so the test waits for the launch instead of reading it at once.
  ASSERT_TRUE(w.waitFor([&] { return !w.launched.empty(); }));
  EXPECT_EQ(w.launched.front().toString(), QStringLiteral("https://bazaar.example/sale"));
}

TEST(AdBannerCard, AVideoSiteVideoShowsItsStillAndACardWithoutATapIsInert) {
  BusinessWindow w({.catalogue = false});
  auto* box = new QWidget;
  w.navigator->setHome(box);
  Ad siteVideo;
  siteVideo.title = QStringLiteral("Honey tasting");
  siteVideo.isVideo = true;
  siteVideo.mediaUrl = QStringLiteral("https://youtu.be/dQw4w9WgXcQ");
  // Asked to play, yet an address of a video site is a page and not a clip, so the still is shown.
  // The null callback is what makes the card inert.
  auto* card = new AdBannerCard(siteVideo, true, nullptr, box);
  EXPECT_FALSE(card->playsVideo());
  EXPECT_FALSE(card->tappable());
  Ad clip = siteVideo;
  clip.mediaUrl = QStringLiteral("/media/silk.mp4");
  // The cards that follow are locals with a parent: they are destroyed before the window, declared
  // first, and so leave the box before it deletes its children.
  AdBannerCard playing(
      clip, true, [] {}, box);
  EXPECT_TRUE(playing.playsVideo());
  // The same clip with the second argument false: a playable address alone does not start a video.
  AdBannerCard still(
      clip, false, [] {}, box);
  EXPECT_FALSE(still.playsVideo());
  // Plain http on a foreign host is refused even when playing is asked for.
  Ad plainHttp = clip;
  plainHttp.mediaUrl = QStringLiteral("http://cdn.example/clip.mp4");
  AdBannerCard refused(
      plainHttp, true, [] {}, box);
  EXPECT_FALSE(refused.playsVideo());
}

}  // namespace
}  // namespace norvel::testing
