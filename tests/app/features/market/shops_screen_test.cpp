/*
 * Drives the shops screen in a test window with a clock moved by hand, and compares the requests
 * that reach the window's server with the cards, title and state on the screen. Each test opens
 * the screen through the fixture, which waits for the first load, so request 0 is that load and
 * searches start at request 1. To make a search happen, a test sets the text, moves the clock over
 * the 400 ms wait and then waits for the count of finished loads to rise.
 */
#include "app/features/market/shops_screen.h"

#include "app/features/business/business_widgets.h"
#include "app/routes/business.h"
#include "app/widgets/app_bar.h"
#include "market_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;

struct Shops : ::testing::Test {
  BusinessWindow w{marketOptions()};

  ShopsScreen* open() {
    auto* screen = w.open<ShopsScreen>(routes::business::Shops{});
    EXPECT_NE(screen, nullptr);
    // Without this wait a test could count requests or cards before the first answer has arrived.
    EXPECT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
    return screen;
  }
  std::vector<test::RecordedRequest> searches() const { return w.requests("GET", QStringLiteral("/v1/market/shops")); }
  // Replaces the whole text at once and leaves the clock alone, so the search wait is still
  // running when this returns.
  void type(ShopsScreen* screen, const QString& text) {
    screen->searchField()->setText(text);
    w.settle();
  }
};

TEST_F(Shops, TheFirstLoadAsksForTheHubRegionWithoutAQuery) {
  ShopsScreen* screen = open();
  ASSERT_EQ(searches().size(), 1u);
  EXPECT_EQ(searches()[0].queryValue(QStringLiteral("region")), QStringLiteral("Toshkent"));
  EXPECT_FALSE(searches()[0].queryValue(QStringLiteral("q")).has_value());
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  // The catalogue's approved shops of the region, in the server's order.
  EXPECT_EQ(screen->cards().size(), 3u);
  EXPECT_EQ(screen->appBar()->titleLabel()->text(), QStringLiteral("Shops · Toshkent"));
}

TEST_F(Shops, TypingWaitsForAPauseAndSendsTheTrimmedText) {
  ShopsScreen* screen = open();
  type(screen, QStringLiteral(" te"));
  w.td.clock.advance(399ms);
  type(screen, QStringLiteral(" tech "));
  // The second keystroke restarted the wait.
  w.td.clock.advance(399ms);
  w.settle();
  // By now 798 ms have passed since the first keystroke but only 399 since the second; the 1 ms
  // that follows completes the 400.
  EXPECT_EQ(searches().size(), 1u);
  w.td.clock.advance(1ms);
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1].queryValue(QStringLiteral("q")), QStringLiteral("tech"));
  ASSERT_EQ(screen->cards().size(), 1u);

  // Clearing the field asks again without "q".
  type(screen, QString());
  w.td.clock.advance(400ms);
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 3; }));
  ASSERT_EQ(searches().size(), 3u);
  EXPECT_FALSE(searches()[2].queryValue(QStringLiteral("q")).has_value());
  EXPECT_EQ(screen->cards().size(), 3u);
}

TEST_F(Shops, ClosingThePageDuringTheWaitSendsNothing) {
  ShopsScreen* screen = open();
  type(screen, QStringLiteral("bazaar"));
  // Proves that a search was waiting when the page closed; otherwise the test would also pass if
  // typing started nothing.
  EXPECT_TRUE(screen->searchPending());
  w.navigator->maybePop();
  w.settle();
  w.td.clock.advance(1s);
  // The condition is never true, so this runs to its limit and gives a request sent by mistake
  // time to be recorded.
  w.waitFor([] { return false; }, 100);
  EXPECT_EQ(searches().size(), 1u);
}

TEST_F(Shops, AnOlderSearchThatEndsLaterChangesNothing) {
  ShopsScreen* screen = open();
  // The first search gets no answer until its timeout, long after the second one's.
  w.server.setNeverAnswer(true);
  type(screen, QStringLiteral("chorsu"));
  w.td.clock.advance(400ms);
  // The server must have received the first search before it answers again, or that search would
  // get a normal answer.
  ASSERT_TRUE(w.waitFor([&] { return searches().size() == 2; }));
  w.server.setNeverAnswer(false);
  type(screen, QStringLiteral("tech"));
  w.td.clock.advance(400ms);
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 2; }));
  ASSERT_EQ(screen->cards().size(), 1u);
  // The first one now fails (no answer in time): the newer list stays.
  w.td.clock.advance(30s);
  w.waitFor([] { return false; }, 200);
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  EXPECT_EQ(screen->cards().size(), 1u);
  // The two counted loads are the opening one and "tech"; the overtaken search does not count as
  // finished.
  EXPECT_EQ(screen->loadsFinished(), 2);
}

TEST_F(Shops, FailedAndEmptyAnswersShowTheirStates) {
  ShopsScreen* screen = open();
  const struct {
    const char* query;
    std::optional<test::ScriptedAnswer> answer;
    bool failure;
    bool empty;
  } cases[] = {
      {"a", test::ScriptedAnswer{.status = 503, .body = R"({"detail":{"code":"MAINTENANCE"}})"}, true, false},
      {"nothing like it", std::nullopt, false, true},
      {"", std::nullopt, false, false},
  };
  // The cases share one screen, so each waits for the count to pass the value its predecessor
  // left.
  int finished = screen->loadsFinished();
  for (const auto& c : cases) {
    if (c.answer) w.server.script("GET", QStringLiteral("/v1/market/shops"), *c.answer);
    // The added space must be trimmed away: the last case types a lone space and gets the full
    // list of three back.
    type(screen, QString::fromLatin1(c.query) + QStringLiteral(" "));
    w.td.clock.advance(400ms);
    ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() > finished; })) << c.query;
    finished = screen->loadsFinished();
    EXPECT_EQ(screen->state()->shown() == ServerStateView::Shown::Failure, c.failure) << c.query;
    EXPECT_EQ(screen->showsEmpty(), c.empty) << c.query;
    if (c.failure) {
      EXPECT_FALSE(screen->state()->failureText().isEmpty());
    }
    // No retry button: typing loads again.
    EXPECT_TRUE(screen->state()->retryButton()->isHidden());
  }
  EXPECT_EQ(screen->cards().size(), 3u);
}

TEST_F(Shops, ACardOpensItsShopWithItsIdAndName) {
  ShopsScreen* screen = open();
  ASSERT_FALSE(screen->cards().empty());
  w.tap(screen->cards()[0]);
  ASSERT_FALSE(w.opened.empty());
  const auto* shop = w.opened.last<routes::business::ShopPage>();
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->shopId, QStringLiteral("shop-bazaar"));
  EXPECT_EQ(shop->name, QStringLiteral("Chorsu Bazaar"));
}

}  // namespace
}  // namespace norvel::testing
