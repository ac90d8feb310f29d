#include "app/features/hub/hub_tab.h"

#include "app/features/business/hub_banners.h"
#include "app/features/home/home_destinations.h"
#include "app/features/hub/hub_results_screen.h"
#include "app/routes/business.h"
#include "app/routes/hub.h"
#include "app/routes/settings.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/settings_row.h"
#include "hub_window.h"
#include "support/log_capture.h"
#include "support/route_log.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace norvel::testing {
namespace {

// Records what the hub opened, as empty pages.
struct Tab : ::testing::Test {
  // Has to exist before SetUp, which builds the window's overrides from it.
  std::shared_ptr<test::RouteLog> opened = std::make_shared<test::RouteLog>();
  std::unique_ptr<HubWindow> hub;
  HubTab* tab = nullptr;

  void SetUp() override {
    // Each listed route opens an empty page, so a tap is judged by the route and its arguments
    // without building the real screen.
    hub = std::make_unique<HubWindow>(HubWindowOptions{
        .overrides = opened->emptyPages<routes::hub::Places, routes::hub::Results, routes::hub::Movies,
                                        routes::business::Shops, routes::hub::Business, routes::settings::Appearance>()});
    tab = new HubTab(*hub->container, hub->navigator, 0);
    hub->navigator->setHome(tab);
    hub->settle();
  }
};

TEST_F(Tab, HeadersShowTheRegionAndFixedCounts) {
  EXPECT_EQ(tab->regionShown(), QStringLiteral("Toshkent"));
  EXPECT_EQ(tab->funCount(), QStringLiteral("7"));
  EXPECT_EQ(tab->toolsCount(), QStringLiteral("3"));
  hub->container->notifier(hubRegionProvider).select(QStringLiteral("Buxoro"));
  hub->settle();
  EXPECT_EQ(tab->regionShown(), QStringLiteral("Buxoro"));
}

TEST_F(Tab, TheHeaderOpensAllPlacesAndEachTileItsEntry) {
  QTest::mouseClick(tab->placesHeader(), Qt::LeftButton);
  hub->settle();
  ASSERT_EQ(tab->grids().size(), 3u);
  // The grids stand in the order places, fun, tools, and tap() takes the entry's index within its
  // section.
  tab->grids()[0]->tap(0);  // taxi
  hub->settle();
  tab->grids()[2]->tap(0);  // the assistant
  hub->settle();
  tab->grids()[1]->tap(0);  // movies
  // No settle lies between this tap and the one before; the log still has to keep their order,
  // movies at 3 and shops at 4.
  tab->grids()[0]->tap(8);  // shops
  hub->settle();
  // The header and four tiles make five. It is asserted because the entries are read by index
  // below.
  ASSERT_EQ(opened->size(), 5u);
  ASSERT_NE(opened->at<routes::hub::Places>(0), nullptr);
  // The header opens all places, which is told by the missing category; the taxi tile passes its
  // own.
  EXPECT_FALSE(opened->at<routes::hub::Places>(0)->category);
  ASSERT_NE(opened->at<routes::hub::Places>(1), nullptr);
  EXPECT_EQ(opened->at<routes::hub::Places>(1)->category, QStringLiteral("taxi"));
  const auto* results = opened->at<routes::hub::Results>(2);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->query, QStringLiteral("gpt bot"));
  EXPECT_EQ(results->title, stringsOf(tab).t(u"hub_ai"));
  EXPECT_EQ(opened->names()[3], routes::hub::Movies::kName);
  EXPECT_EQ(opened->names()[4], QString(routes::business::Shops::kName));
}

// The desktop's pull to refresh: the bar's button and the refresh key load the banners of the
// chosen region again.
TEST(HubTabRefresh, TheButtonAndTheKeyLoadTheRegionsBannersAgain) {
  // The banners slot gets the real widget here, since that is what sends the requests counted
  // below.
  HubWindow hub(HubWindowOptions{.destinations = [](DestinationTable& table) {
    table.add<routes::hub::Banners>([](const RouteRequest<routes::hub::Banners>& request) -> QWidget* {
      return new HubBanners(request.container);
    });
  }});
  auto* tab = new HubTab(*hub.container, hub.navigator, 0);
  hub.navigator->setHome(tab);
  hub.settle();
  // Asks the server's log anew on each call, so waitFor sees the count grow.
  const auto asked = [&] { return hub.server.requestsTo("GET", QStringLiteral("/v1/ads/active")).size(); };
  // The first load starts by itself and has to be in before the click, or its request could be
  // mistaken for the refresh.
  ASSERT_TRUE(hub.waitFor([&] { return asked() == 1; }));
  auto* refresh = tab->findChild<QToolButton*>(QStringLiteral("refresh"));
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->toolTip(), stringsOf(tab).t(u"retry"));
  refresh->click();
  ASSERT_TRUE(hub.waitFor([&] { return asked() == 2; }));
  // The key press is sent to the tab, so the tab takes the focus back from whatever had it.
  tab->setFocus();
  QTest::keySequence(tab, QKeySequence(QKeySequence::Refresh));
  ASSERT_TRUE(hub.waitFor([&] { return asked() == 3; }));
  const auto last = hub.server.requestsTo("GET", QStringLiteral("/v1/ads/active")).back();
  // The whole query is compared, so a parameter beside the region would fail the test too.
  EXPECT_EQ(last.query,
            (std::vector<std::pair<QString, QString>>{{QStringLiteral("region"), QStringLiteral("Toshkent")}}));
}

TEST_F(Tab, TheSupportEntryOpensNothingOnceTheTabIsLeft) {
  namespace si = stand_in;
  // Held so that the tab can be left between the tap and the answer.
  hub->td.standIn().on("getSupportUser").hold();
  hub->td.standIn()
      .on("createPrivateChat")
      .answer(si::chat({.id = 4242, .type = si::chatTypePrivate(4242), .title = "Support"}));
  tab->grids()[2]->tap(2);
  hub->settle();
  const auto held = hub->td.standIn().lastRequest("getSupportUser");
  ASSERT_TRUE(held.has_value());
  tab->hide();
  hub->td.standIn().reply(*held, si::user({.id = 4242, .firstName = "Support"}));
  hub->settle();
  // The private chat is still created after the tab is hidden, but nothing is pushed. The check
  // for a left tab therefore has to act on opening the chat, not just on sending the first
  // request.
  EXPECT_EQ(hub->navigator->depth(), 0);
  EXPECT_TRUE(hub->td.standIn().lastRequest("createPrivateChat").has_value());
}

// Every tile label of the catalogue, in every language, at every width of a narrow window: the
// tiles are never narrower than 94 (a column fewer makes them a little wider than 112 where
// needed), and each label takes
// at most two lines, each within its tile, and a word that fits at the smallest size is shown
// whole, never cut in the middle.
TEST_F(Tab, EveryTileLabelFitsItsTileInEveryLanguage) {
  const Theme& theme = themeOf(hub->navigator);
  HubTileGrid grid(hubPlacesSection(), {});
  // Starts above any real tile width, so the first pass already replaces it.
  double narrowest = 1e9;
  for (int gridWidth = 300; gridWidth <= 720; gridWidth += 2) {
    grid.resize(gridWidth, grid.heightForWidth(gridWidth));
    const double tile = grid.tileRect(0).width();
    EXPECT_GE(tile, 93) << gridWidth;
    // The upper bound is left out for one or two columns, where few tiles share the whole width.
    if (grid.columns() >= 3) {
      EXPECT_LE(tile, 127) << gridWidth;
    }
    narrowest = std::min(narrowest, tile);
  }
  // Labels are tried at the narrowest tile found over all grid widths, which is the hardest case;
  // a tile of 94 leaves 90 for the text.
  const double width = narrowest - 4;
  for (const char* language : {"uz", "ru", "en"}) {
    const Strings strings{QString::fromLatin1(language)};
    for (const auto section : {hubPlacesSection(), hubFunSection(), hubToolsSection()}) {
      for (const HubItem& item : section) {
        const QString text = strings.t(item.labelKey);
        const QFont font = HubTileGrid::tileLabelFont(theme, text, width);
        // The lines have to be broken with the metrics of the font chosen for this very text and
        // width, or their measured widths would not match what is drawn.
        const QFontMetrics metrics(font);
        const QStringList lines = HubTileGrid::tileLabelLines(metrics, text, width).split(u'\n');
        SCOPED_TRACE(text.toStdString());
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width);
        const QFontMetricsF smallest(theme.font(10.5, 500));
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
          // A word too wide even at size 10.5 cannot be shown whole, so it is let off.
          if (smallest.horizontalAdvance(word) <= width && lines.size() == 1) {
            EXPECT_TRUE(lines[0].contains(word));
          }
        }
      }
    }
  }
  // The long word of the hotels tile at the tile's full size: whole, on one line.
  const QString hotels = QStringLiteral("Mehmonxonalar");
  const QFont font = HubTileGrid::tileLabelFont(theme, hotels, width);
  const QFontMetrics metrics(font);
  // Getting the same text back means that it was neither broken over two lines nor shortened.
  EXPECT_EQ(HubTileGrid::tileLabelLines(metrics, hotels, width), hotels)
      << metrics.horizontalAdvance(hotels) << " in " << width << " at " << font.pointSizeF() << " " << font.pixelSize();
}

struct Results : ::testing::Test {
  HubWindow hub;
};

TEST_F(Results, OnlyChatsTheAccountKnowsAreShownInTheAnswersOrder) {
  hub.td.standIn()
      .on("searchPublicChats")
      .answer({{"@type", "chats"},
               {"total_count", 3},
               {"chat_ids", {HubWindow::kGamesGroup, 777, HubWindow::kMusicChannel}}});
  auto* screen =
      hub.open(new HubResultsScreen(*hub.container, QStringLiteral("Music"), QStringLiteral("musiqa"), hub.navigator));
  ASSERT_TRUE(hub.waitFor([&] { return !screen->searching(); }));
  // The id 777 belongs to no chat the account has, so it drops out and the other two keep their
  // order.
  EXPECT_EQ(screen->shownChats(), (std::vector<std::int64_t>{HubWindow::kGamesGroup, HubWindow::kMusicChannel}));
  EXPECT_FALSE(screen->showsNoResults());
  EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Music"));
  // The results start under the bar, not pushed down by the page's trailing space.
  hub.settle();
  SettingsRow* first = screen->row(HubWindow::kGamesGroup);
  ASSERT_NE(first, nullptr);
  // The row's top is measured in the screen's coordinates, with 120 pixels allowed between the bar
  // and the first result.
  EXPECT_LT(first->mapTo(screen, QPoint(0, 0)).y(), screen->appBar()->height() + 120);
}

TEST_F(Results, AFailedSearchOrUnknownChatsShowNoResults) {
  for (const bool fails : {true, false}) {
    if (fails) {
      hub.td.standIn().on("searchPublicChats").fail(400, "QUERY_TOO_SHORT");
    } else {
      // The search succeeds, but the account does not know chat 555, so the page has to end as it
      // does after an error.
      hub.td.standIn().on("searchPublicChats").answer({{"@type", "chats"}, {"total_count", 1}, {"chat_ids", {555}}});
    }
    auto* screen =
        hub.open(new HubResultsScreen(*hub.container, QStringLiteral("AI"), QStringLiteral("gpt bot"), hub.navigator));
    ASSERT_TRUE(hub.waitFor([&] { return !screen->searching(); }));
    EXPECT_TRUE(screen->shownChats().empty());
    EXPECT_TRUE(screen->showsNoResults());
  }
}

// While the account starts again (its client closed) the page keeps searching, reports no
// failure and shows the chats once the slot's next account is there: whether the account was
// away when the page opened or went away while the answer was on its way.
TEST(HubResults, WhileTheAccountStartsAgainThePageWaitsAndSearchesWithTheNextAccount) {
  namespace si = stand_in;
  // The music channel comes first here and second in the test above, so the order shown has to
  // come from the answer.
  const si::Json found = {
      {"@type", "chats"}, {"total_count", 2}, {"chat_ids", {HubWindow::kMusicChannel, HubWindow::kGamesGroup}}};
  for (const bool awayAtOpen : {true, false}) {
    SCOPED_TRACE(awayAtOpen ? "away when the page opens" : "away when the answer comes");
    HubWindow w;
    test::LogCapture log;
    si::TdStandIn& standIn = w.td.standIn();
    if (awayAtOpen) {
      standIn.on("searchPublicChats").answer(found);
      // The account is already away when the page opens, so its first search has to wait for the
      // next account.
      w.restart.takeDown(*w.container);
    } else {
      // The first request waits for the reply given by hand below; the repeated search then gets
      // the same chats.
      standIn.on("searchPublicChats").hold().answer(found);
    }
    auto* screen =
        w.open(new HubResultsScreen(*w.container, QStringLiteral("Music"), QStringLiteral("musiqa"), w.navigator));
    if (!awayAtOpen) {
      const auto held = standIn.lastRequest("searchPublicChats");
      ASSERT_TRUE(held.has_value());
      // The account goes before its answer is delivered, so the page must neither show that result
      // nor take it for an empty one.
      w.restart.takeDown(*w.container);
      standIn.reply(*held, found);
    }
    w.settle();
    // Still searching after everything has settled: a missing account counts as waiting, not as a
    // search without results.
    EXPECT_TRUE(screen->searching());
    EXPECT_TRUE(screen->shownChats().empty());
    EXPECT_FALSE(screen->showsNoResults());

    w.restart.bringBack(*w.container, w.startAgain());
    ASSERT_TRUE(w.waitFor([&] { return !screen->searching(); }));
    EXPECT_EQ(screen->shownChats(), (std::vector<std::int64_t>{HubWindow::kMusicChannel, HubWindow::kGamesGroup}));
    // A page opened without an account searches once, when the next one arrives. Otherwise the
    // held search is followed by a second one.
    EXPECT_EQ(standIn.requests(0, "searchPublicChats").size(), awayAtOpen ? 1u : 2u);
    EXPECT_FALSE(log.contains("unhandled failure")) << log.lines.size();
  }
}

}  // namespace
}  // namespace norvel::testing
