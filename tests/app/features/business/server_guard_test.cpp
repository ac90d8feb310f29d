#include "app/features/business/business_screen.h"
#include "app/features/business/business_widgets.h"
#include "app/routes/hub.h"
#include "business_window.h"

#include <QLabel>
#include <QPushButton>

namespace norvel::testing {
namespace {

using Trouble = ServerTrouble;

QByteArray detail(const char* code) { return QByteArray("{\"detail\":{\"code\":\"") + code + "\"}}"; }

BusinessScreen* openHome(BusinessWindow& w) {
  auto* screen = w.open<BusinessScreen>(routes::hub::Business{});
  EXPECT_NE(screen, nullptr);
  return screen;
}

bool waitLoads(BusinessWindow& w, BusinessScreen* screen, int loads) {
  return w.waitFor([&] { return screen->loadsFinished() >= loads; }, 10000);
}

TEST(ServerGuard, FailuresOfTheServerShowTheirStateAndRetryLoadsAgain) {
  struct Case {
    const char* name;
    std::vector<test::ScriptedAnswer> answers;
    Trouble trouble;
    const char16_t* textKey;
  };
  const std::vector<Case> cases = {
      // Refused again after the client signed in afresh.
      {"401", {{401, detail("TOKEN_INVALID")}, {401, detail("TOKEN_INVALID")}}, Trouble::Unauthorised, u"api_generic"},
      {"500", {{500, detail("INTERNAL")}}, Trouble::Maintenance, u"api_generic"},
      {"503 without a body", {{503, QByteArray(), "text/html"}}, Trouble::Maintenance, u"api_generic"},
      {"a refusal with a code", {{409, detail("SHOP_LIMIT_REACHED")}}, Trouble::Other, u"api_SHOP_LIMIT_REACHED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusinessWindow w;
    for (const test::ScriptedAnswer& answer : c.answers)
      w.server.script("GET", QStringLiteral("/v1/market/me/shops"), answer);
    BusinessScreen* screen = openHome(w);
    ASSERT_NE(screen, nullptr);
    // Opening lets the loopback server answer, maybe before this line: progress is shown
    // until the first load has finished (a held answer shows it in the slow-answer test).
    EXPECT_TRUE(screen->loadsFinished() > 0 || screen->state()->shown() == ServerStateView::Shown::Loading);
    ASSERT_TRUE(waitLoads(w, screen, 1));
    EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Failure);
    EXPECT_EQ(screen->state()->trouble(), c.trouble);
    if (QStringView(c.textKey) == u"api_generic") {
      EXPECT_TRUE(
          screen->state()->failureText().startsWith(w.t(u"api_generic", {{QStringLiteral("code"), QString()}})));
    } else {
      EXPECT_EQ(screen->state()->failureText(), w.t(c.textKey));
    }
    // The server is well again: "retry" shows the lists.
    w.tap(screen->state()->retryButton());
    ASSERT_TRUE(waitLoads(w, screen, 2));
    EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  }
}

TEST(ServerGuard, ACutConnectionIsOffline) {
  BusinessWindow w;
  w.server.script("GET", QStringLiteral("/v1/ads/mine"), {.drop = true});
  BusinessScreen* screen = openHome(w);
  ASSERT_TRUE(waitLoads(w, screen, 1));
  // The shops came; the ads did not: neither list is shown.
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Failure);
  EXPECT_EQ(screen->state()->trouble(), Trouble::Offline);
  EXPECT_EQ(screen->state()->failureText(), w.t(u"api_NETWORK"));
  EXPECT_EQ(screen->state()->retryButton()->text(), w.t(u"retry"));
}

TEST(ServerGuard, AServerThatIsNotSetUpIsOfflineWithRetry) {
  // What a build without NORVEL_API_BASE_URL talks to: an address that never resolves.
  BusinessWindow w({.baseUrl = QStringLiteral("https://velq-api.invalid")});
  BusinessScreen* screen = openHome(w);
  ASSERT_TRUE(waitLoads(w, screen, 1));
  EXPECT_EQ(screen->state()->trouble(), Trouble::Offline);
  EXPECT_TRUE(screen->state()->retryButton()->isVisible());
  w.tap(screen->state()->retryButton());
  ASSERT_TRUE(waitLoads(w, screen, 2));
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Failure);
}

TEST(ServerGuard, ASlowFirstAnswerShowsProgressThenTimesOutAsOffline) {
  BusinessWindow w;
  w.server.setNeverAnswer(true);
  BusinessScreen* screen = openHome(w);
  ASSERT_TRUE(w.waitFor([&] { return !w.server.requests().empty(); }));
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Loading);
  // 15 s without an answer: the client gives up, and the page says it is offline.
  w.td.clock.advance(std::chrono::seconds(16));
  ASSERT_TRUE(waitLoads(w, screen, 1));
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Failure);
  EXPECT_EQ(screen->state()->trouble(), Trouble::Offline);
}

TEST(ServerGuard, AReloadKeepsWhatIsShownAndAnOlderAnswerNeverWins) {
  BusinessWindow w;
  BusinessScreen* screen = openHome(w);
  ASSERT_TRUE(waitLoads(w, screen, 1));
  ASSERT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  // A reload that hangs: the lists stay on screen meanwhile.
  w.server.setNeverAnswer(true);
  screen->reload();
  ASSERT_TRUE(w.waitFor([&] { return w.requests("GET", QStringLiteral("/v1/market/me/shops")).size() == 2; }));
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  EXPECT_TRUE(screen->refreshing());
  // A newer reload answers first.
  w.server.setNeverAnswer(false);
  screen->reload();
  ASSERT_TRUE(waitLoads(w, screen, 2));
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  // The hanging one gives up later; its failure must not replace the lists.
  w.td.clock.advance(std::chrono::seconds(16));
  w.waitFor([] { return false; }, 300);
  EXPECT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  EXPECT_EQ(screen->loadsFinished(), 2);
}

}  // namespace
}  // namespace norvel::testing
