/*
 * Checks the movie catalogue against the fake server, then the poster card, the chip strip and the
 * poster grid on their own. In the Movies fixture, serve() or a scripted answer sets what the
 * server returns, open() shows the screen and waits for its first load, and a test then compares
 * the requests the server recorded with what the feed and the grid hold. The answers must be set
 * before open(), since opening already asks for a page. The search pause runs on the test clock,
 * so typing has no effect on the requests until a test advances it.
 */
#include "app/features/hub/movies_screen.h"

#include "app/features/hub/hub_chip_strip.h"
#include "app/routes/hub.h"
#include "hub_window.h"
#include "support/titled_pages.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace norvel::testing {
namespace {

using Json = test::FakeVelqServer::Json;

// The number runs through id, title and year, so an answer can be traced to its request: 3 gives
// "t3", "Title 3" and 2003. The poster is null, so these titles have no picture to load.
Json titleJson(int n, const char* kind, std::vector<std::string> categories) {
  return Json{{"id", "t" + std::to_string(n)},
              {"kind", kind},
              {"title", "Title " + std::to_string(n)},
              {"year", 2000 + n},
              {"categories", categories},
              {"poster_url", nullptr},
              {"videos", Json::array()}};
}

// A page as the server sends it, for answers scripted ahead.
QByteArray pageBody(std::vector<Json> items, int total) {
  // The total is independent of the number of items, which lets a test send two titles and claim
  // nine, so that the screen has a reason to ask for another page.
  return QByteArray::fromStdString(Json{{"items", std::move(items)}, {"total", total}}.dump());
}

// The window and its server live for one test. The screen pointer is null until open(), and a
// second open() points it at the new screen.
struct Movies : ::testing::Test {
  HubWindow hub;
  MoviesScreen* screen = nullptr;

  // `count` titles, odd ones series, in the categories "drama" and (every third) "comedy".
  void serve(int count, int pageSize, std::optional<int> reportedTotal = std::nullopt) {
    std::vector<Json> titles;
    for (int i = 0; i < count; ++i) {
      titles.push_back(
          titleJson(i, i % 2 ? "series" : "movie",
                    i % 3 ? std::vector<std::string>{"drama"} : std::vector<std::string>{"comedy", "drama"}));
    }
    // With a reported total the server claims that count whatever it really holds.
    hub.server.setMovies(std::move(titles), pageSize, reportedTotal);
  }
  void open() {
    // Returns once the first load has ended, in titles or in an error. Further pages may still
    // follow to fill the window, so a test that counts them calls settlePages() next.
    screen = hub.open(new MoviesScreen(*hub.container, hub.navigator));
    ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading() && screen->shownState() != u"loading"; }));
  }
  std::vector<test::RecordedRequest> pages() const {
    // Holds the requests since the last clearRequests() in the order they came, scripted answers
    // included, so back() is the newest.
    return hub.server.requestsTo("GET", QStringLiteral("/v1/movies"));
  }
  std::vector<test::RecordedRequest> categoryRequests() const {
    return hub.server.requestsTo("GET", QStringLiteral("/v1/movies/categories"));
  }
  std::vector<QString> shownIds() const {
    // Read from the cards of the grid rather than from the feed, so it shows what reached the view
    // and in which order.
    std::vector<QString> ids;
    for (const PosterCard* card : screen->grid()->cards()) ids.push_back(card->title().id);
    return ids;
  }
  // Waits until the screen has stopped asking for pages.
  void settlePages() {
    // Both conditions are needed: a finished page may set off the next request a moment later, and
    // a slow page leaves the count unchanged while it is still loading. The loop pumps before it
    // first compares, which gives a scroll or click just made time to send its request.
    std::size_t before = 0;
    do {
      before = pages().size();
      hub.pump(150);
    } while (pages().size() != before || screen->feed().loading());
  }
};

TEST_F(Movies, ShortPagesThatFitTheWindowLoadOnUntilTheTotalWithoutAScroll) {
  // Seven titles in pages of two take the offsets 0, 2, 4 and 6. The last page brings one title
  // and reaches the total, so there is no fifth request.
  serve(7, 2);
  open();
  settlePages();
  EXPECT_EQ(screen->feed().titles().size(), 7u);
  const auto sent = pages();
  ASSERT_EQ(sent.size(), 4u);
  // Each page starts at the titles loaded so far.
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].queryValue("offset"), QString::number(2 * i));
  EXPECT_EQ(shownIds().size(), 7u);
  EXPECT_EQ(shownIds().front(), QStringLiteral("t0"));
  EXPECT_EQ(screen->shownState(), QStringLiteral("grid"));
}

TEST_F(Movies, PagesFollowTheScrollOnceTheWindowIsFull) {
  serve(40, 4);
  open();
  settlePages();
  const std::size_t first = screen->feed().titles().size();
  // The window is filled and then some, not the whole catalogue.
  EXPECT_GE(first, 8u);
  EXPECT_LT(first, 40u);
  QScrollBar* bar = screen->scroll()->verticalScrollBar();
  // The distance left to scroll: at least 600 pixels of rows are loaded below the visible part
  // before the user gets there.
  EXPECT_GE(bar->maximum() - bar->value(), 600);
  while (screen->feed().titles().size() < 40u) {
    const std::size_t before = screen->feed().titles().size();
    bar->setValue(bar->maximum());
    settlePages();
    // Also ends the loop: without it, a scroll that loads nothing would repeat forever.
    ASSERT_GT(screen->feed().titles().size(), before);
  }
  EXPECT_EQ(pages().back().queryValue("offset"), QString::number(40 - 4));
  EXPECT_EQ(shownIds().size(), 40u);
}

TEST_F(Movies, ACountThatRunsAheadOfThePagesEndsAtTheFirstEmptyPage) {
  // The next offset counts the titles received, not the pages asked times their size. With three
  // titles in pages of two, the second page brings one, so the third request starts at 3 and not
  // at 4.
  struct Case {
    int delivered;
    int reported;
    std::vector<QString> offsets;
  };
  const Case cases[] = {
      // The server claims ten but has three: the empty page at offset 3 ends the asking.
      {3, 10, {"0", "2", "3"}},
      // A total of 0 with titles on the first page asks for nothing more.
      {3, 0, {"0"}},
  };
  for (const Case& c : cases) {
    serve(c.delivered, 2, c.reported);
    // The cases share one server, and requests left from the case before would be counted in the
    // offsets of this one.
    hub.server.clearRequests();
    open();
    settlePages();
    QScrollBar* bar = screen->scroll()->verticalScrollBar();
    // Reaching the end of the list is what asks for a page in the scroll test above; here it must
    // add no request.
    bar->setValue(bar->maximum());
    settlePages();
    std::vector<QString> offsets;
    for (const auto& page : pages()) offsets.push_back(page.queryValue("offset").value_or(QString()));
    EXPECT_EQ(offsets, c.offsets) << c.reported;
    EXPECT_EQ(screen->shownState(), QStringLiteral("grid"));
    // Takes the old screen away before the next case opens its own, so that the requests recorded
    // there come from one screen.
    hub.navigator->removeRoute(screen);
    hub.settle();
  }
}

TEST_F(Movies, TypingSendsTheTrimmedTextOnceAfterThePause) {
  serve(5, 10);
  open();
  hub.server.clearRequests();
  // Each change restarts the pause. The four steps add up to 800 ms without a request, though 400
  // ms after the last change is enough to send one.
  for (const char* typed : {" T", " Ti", " Tit", " Title 3 "}) {
    screen->searchField()->setText(QString::fromLatin1(typed));
    hub.td.clock.advance(std::chrono::milliseconds(200));
    hub.settle();
  }
  EXPECT_TRUE(pages().empty());
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return !pages().empty() && !screen->feed().loading(); }));
  // One request is enough for the whole result, as five titles fit in a page of ten.
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pages()[0].queryValue("q"), QStringLiteral("Title 3"));
  EXPECT_EQ(shownIds(), std::vector<QString>{QStringLiteral("t3")});
  // Spaces only: no search text is sent.
  hub.server.clearRequests();
  // The pause still ends in a load, one without a search, which brings back the five titles.
  screen->searchField()->setText(QStringLiteral("   "));
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return !pages().empty() && !screen->feed().loading(); }));
  EXPECT_FALSE(pages()[0].queryValue("q"));
  EXPECT_EQ(screen->feed().titles().size(), 5u);
}

TEST_F(Movies, TheCloseButtonReloadsAtOnceAndThePendingPauseOnceMore) {
  serve(5, 10);
  open();
  screen->searchField()->setText(QStringLiteral("Title 1"));
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return screen->feed().titles().size() == 1; }));
  ASSERT_TRUE(screen->clearAction()->isVisible());
  hub.server.clearRequests();
  // The clock stands still here, so this first reload does not come from the typing pause.
  // Emptying the field starts that pause too, and it sends the second request when the clock moves
  // on below.
  screen->clearAction()->trigger();
  EXPECT_TRUE(screen->searchField()->text().isEmpty());
  EXPECT_FALSE(screen->clearAction()->isVisible());
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() == 1 && !screen->feed().loading(); }));
  EXPECT_FALSE(pages()[0].queryValue("q"));
  EXPECT_EQ(screen->feed().titles().size(), 5u);
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() == 2 && !screen->feed().loading(); }));
  EXPECT_EQ(screen->feed().titles().size(), 5u);
}

TEST_F(Movies, AKindClearsTheCategoryAndAskForItsOwnCategories) {
  // Of t0 to t5, "comedy" holds t0 and t3, hence the count of 2. Only t3 is odd and so a series,
  // hence the count of 1 once the series are chosen.
  serve(6, 10);
  open();
  // The chips are filled from a request of their own, so they may still be missing when open()
  // returns.
  ASSERT_TRUE(hub.waitFor([&] { return !screen->categoryChips().empty(); }));
  ASSERT_NE(screen->categoryChip(QStringLiteral("comedy")), nullptr);
  EXPECT_EQ(screen->categoryChip(QStringLiteral("comedy"))->text(), QStringLiteral("comedy · 2"));
  screen->categoryChip(QStringLiteral("comedy"))->click();
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading() && screen->feed().titles().size() == 2; }));
  EXPECT_EQ(pages().back().queryValue("category"), QStringLiteral("comedy"));
  EXPECT_TRUE(screen->categoryChip(QStringLiteral("comedy"))->selected());

  hub.server.clearRequests();
  screen->kindChip(2)->click();
  // Checked before any waiting: the category is dropped by the click itself, not by the answer.
  EXPECT_TRUE(screen->feed().category().isEmpty());
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading() && !categoryRequests().empty(); }));
  // The chips of the former kind may still be shown when the titles are in, so the wait is for the
  // new count and not just for a chip of that name.
  ASSERT_TRUE(hub.waitFor([&] {
    return screen->categoryChip(QStringLiteral("comedy")) &&
           screen->categoryChip(QStringLiteral("comedy"))->text() == u"comedy · 1";
  }));
  EXPECT_EQ(categoryRequests().back().queryValue("kind"), QStringLiteral("series"));
  EXPECT_EQ(pages().back().queryValue("kind"), QStringLiteral("series"));
  EXPECT_FALSE(pages().back().queryValue("category"));
  for (const MovieTitle& title : screen->feed().titles()) EXPECT_TRUE(title.isSeries) << title.id.toStdString();
  EXPECT_TRUE(screen->kindChip(2)->selected());
  EXPECT_FALSE(screen->kindChip(0)->selected());

  // The chosen category tapped again is no category.
  screen->categoryChip(QStringLiteral("drama"))->click();
  // This wait relies on the click having set loading() at once; otherwise it would end on the
  // state of the load before.
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading(); }));
  EXPECT_EQ(pages().back().queryValue("category"), QStringLiteral("drama"));
  screen->categoryChip(QStringLiteral("drama"))->click();
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading(); }));
  EXPECT_FALSE(pages().back().queryValue("category"));
  EXPECT_EQ(pages().back().queryValue("kind"), QStringLiteral("series"));
}

TEST_F(Movies, AnOlderAnswerArrivingLastNeitherAddsItsTitlesNorEndsTheNewerLoad) {
  serve(6, 10);
  open();
  // The page asked first comes back after the one asked second began, and before it ends.
  hub.server.script("GET", QStringLiteral("/v1/movies"),
                    {.body = pageBody({titleJson(90, "movie", {"drama"})}, 1), .holdMs = 300});
  hub.server.script("GET", QStringLiteral("/v1/movies"),
                    {.body = pageBody({titleJson(91, "series", {"drama"})}, 1), .holdMs = 900});
  screen->kindChip(1)->click();
  // The first click's request has to reach the server before the second click, so that it takes
  // the first scripted answer. The count starts from the one page that open() asked for.
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() >= 2; }));
  screen->kindChip(2)->click();
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() >= 3; }));
  // The first answer is in by now; the newest request still runs.
  hub.pump(500);
  EXPECT_TRUE(screen->feed().titles().empty());
  EXPECT_TRUE(screen->feed().loading());
  EXPECT_EQ(screen->shownState(), QStringLiteral("loading"));
  ASSERT_TRUE(hub.waitFor([&] { return !screen->feed().loading(); }));
  EXPECT_EQ(shownIds(), std::vector<QString>{QStringLiteral("t91")});
}

TEST_F(Movies, AFailedFirstPageOffersRetryAndALaterOneStopsThePaging) {
  serve(9, 2);
  // Takes the place of one answer from serve(), which supplies the pages again once the scripted
  // ones are used up.
  hub.server.script("GET", QStringLiteral("/v1/movies"),
                    {.status = 500, .body = QByteArray(R"({"detail":{"code":"BROKEN"}})")});
  open();
  ASSERT_EQ(screen->shownState(), QStringLiteral("error"));
  auto* retry = hub.window->findChild<QPushButton*>(QStringLiteral("retry"));
  ASSERT_NE(retry, nullptr);
  // The second page fails: the titles stay and nothing more is asked.
  hub.server.script("GET", QStringLiteral("/v1/movies"),
                    {.status = 200, .body = pageBody({titleJson(1, "movie", {}), titleJson(2, "movie", {})}, 9)});
  hub.server.script("GET", QStringLiteral("/v1/movies"),
                    {.status = 500, .body = QByteArray(R"({"detail":{"code":"BROKEN"}})")});
  hub.server.clearRequests();
  retry->click();
  // The two requests are the first page asked by the retry and the second page, which fails. With
  // two of nine titles loaded, it is the error and not the total that must stop the paging.
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() == 2 && !screen->feed().loading(); }));
  settlePages();
  EXPECT_EQ(pages().size(), 2u);
  EXPECT_EQ(screen->feed().titles().size(), 2u);
  EXPECT_TRUE(screen->feed().error().has_value());
  EXPECT_EQ(screen->shownState(), QStringLiteral("grid"));
  QScrollBar* bar = screen->scroll()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settlePages();
  EXPECT_EQ(pages().size(), 2u);
  // A new load starts over and pages on.
  screen->kindChip(0)->click();
  // The scripted answers are spent, so the nine titles come from serve() again, in five pages.
  settlePages();
  EXPECT_EQ(screen->feed().titles().size(), 9u);
  EXPECT_FALSE(screen->feed().error().has_value());
}

TEST_F(Movies, TheEmptyViewFollowsTheFieldAndTheCategory) {
  hub.server.setMovies({}, 4);
  open();
  EXPECT_EQ(screen->shownState(), QStringLiteral("empty"));
  // Only spaces in the field: nothing is searched, yet the field is not empty.
  screen->searchField()->setText(QStringLiteral("  "));
  hub.td.clock.advance(std::chrono::milliseconds(400));
  // Nothing is cleared in this test, so the counts include the page asked by open(): the spaces
  // make it two, the emptied field three and the category four.
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() == 2 && !screen->feed().loading(); }));
  EXPECT_EQ(screen->shownState(), QStringLiteral("empty_search"));
  screen->searchField()->clear();
  hub.td.clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() == 3 && !screen->feed().loading(); }));
  EXPECT_EQ(screen->shownState(), QStringLiteral("empty"));
  // A category loads at once, with no pause to advance, and counts as a search even though the
  // field is empty.
  screen->selectCategory(QStringLiteral("drama"));
  ASSERT_TRUE(hub.waitFor([&] { return pages().size() == 4 && !screen->feed().loading(); }));
  EXPECT_EQ(screen->shownState(), QStringLiteral("empty_search"));
}

TEST(MoviesOpening, RecordsTheDayAndAPosterOpensItsTitle) {
  // Shared between the test and the route's callback, which keeps its own reference for as long as
  // the window holds it. The callback records the route and shows a plain titled page instead of
  // the real one.
  auto opened = std::make_shared<std::vector<routes::hub::MovieDetail>>();
  HubWindow w({.overrides = {overrideRoute<routes::hub::MovieDetail>(
                   [opened](const RouteRequest<routes::hub::MovieDetail>& request) -> QWidget* {
                     opened->push_back(request.route);
                     return test::titledPage(request.from, QStringLiteral("hub_movies"));
                   })}});
  auto* screen = w.open(new MoviesScreen(*w.container, w.navigator));
  ASSERT_TRUE(w.waitFor([&] { return screen->grid()->cards().size() >= 2; }));
  // The activity reaches the server apart from the titles, so seeing the cards does not mean it
  // has been recorded.
  ASSERT_TRUE(w.waitFor([&] {
    return std::find(w.server.activity().begin(), w.server.activity().end(), QStringLiteral("movies_open")) !=
           w.server.activity().end();
  }));
  // The second card is used so that a grid opening its first title for any click would fail.
  PosterCard* second = screen->grid()->cards().at(1);
  EXPECT_EQ(second->accessibleName(), second->title().title);
  QTest::mouseClick(second, Qt::LeftButton);
  w.settle();
  ASSERT_EQ(opened->size(), 1u);
  EXPECT_EQ(opened->front().id, second->title().id);
  EXPECT_EQ(opened->front().title.title, second->title().title);
  EXPECT_NE(w.navigator->top(), screen);
}

TEST(MoviePosterCard, TheLineUnderTheTitleJoinsTheYearAndTheFirstCategory) {
  struct Case {
    std::optional<std::int64_t> year;
    std::vector<QString> categories;
    const char* line;
  };
  // The separator stands only between two parts that are both there, and a title with neither
  // gives an empty line. "history" is left out because it comes second.
  const Case cases[] = {{2021, {"drama", "history"}, "2021 · drama"},
                        {std::nullopt, {"drama"}, "drama"},
                        {2021, {}, "2021"},
                        {std::nullopt, {}, ""}};
  for (const Case& c : cases) {
    MovieTitle title;
    title.year = c.year;
    title.categories = c.categories;
    EXPECT_EQ(PosterCard::metaLine(title), QString::fromUtf8(c.line));
  }
}

TEST(HubChipStrip, AWheelOverTheChipsTurnsThemSideways) {
  QWidget page;
  QHBoxLayout* row = nullptr;
  QScrollArea* strip = chipStrip(&page, &row);
  // Thirty chips are far wider than the 300 pixels of the strip, so the bar has a range to move
  // in.
  for (int i = 0; i < 30; ++i) row->addWidget(new QPushButton(QStringLiteral("Chip %1").arg(i)));
  row->addStretch(1);
  strip->resize(300, 48);
  page.resize(300, 48);
  page.show();
  spinEvents();
  QScrollBar* bar = strip->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  // A turn of -120 on the vertical axis alone, one usual notch downwards, has to move the strip 60
  // pixels to the right, half the angle value.
  QWheelEvent down(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(strip->viewport(), &down);
  EXPECT_EQ(bar->value(), 60);
  // Nothing scrolls up and down.
  EXPECT_EQ(strip->verticalScrollBar()->value(), 0);
}

TEST(MoviePosterGrid, CellsAreAtMost170WideWithTheirGaps) {
  PosterGrid grid;
  struct Case {
    int width;
    int columns;
  };
  // The widths sit on the edges where a column is added: 170 holds one cell and 350 two, and a
  // single pixel more needs another column, as the cells would otherwise pass the limit.
  for (const Case c : {Case{170, 1}, Case{171, 2}, Case{350, 2}, Case{351, 3}, Case{1176, 7}}) {
    EXPECT_EQ(grid.columnsFor(c.width), c.columns) << c.width;
    const double cell = (c.width - PosterGrid::kColumnGap * (c.columns - 1)) / double(c.columns);
    // The small allowance takes up rounding in the division.
    EXPECT_LE(cell, PosterGrid::kMaxCellWidth + 0.001) << c.width;
  }
}

// The grid in its scroll area, at every size, among them those where the rows fit only while
// the scroll bar takes its room: the bar comes or goes once and the grid settles, instead of
// the two sizing each other without end.
TEST(MoviePosterGrid, SettlesInAScrollAreaWhoseBarMakesTheRowsFit) {
  std::vector<MovieTitle> titles;
  for (int i = 0; i < 9; ++i) {
    MovieTitle title;
    title.id = QStringLiteral("t%1").arg(i);
    title.title = QStringLiteral("Title %1").arg(i);
    titles.push_back(title);
  }
  for (int count : {2, 4, 6, 8}) {
    PosterScroll scroll;
    PosterGrid* grid = scroll.grid();
    // Taken from the size hint, because the bar may be hidden at this point and its width is
    // needed either way.
    const int extent = scroll.verticalScrollBar()->sizeHint().width();
    // Only the geometry is checked: without updates the window is laid out at every size but
    // not painted, which would be nearly all of the test's time.
    scroll.setUpdatesEnabled(false);
    scroll.resize(360, 300);
    scroll.show();
    QCoreApplication::processEvents();
    // The titles come in pages of two, as the catalogue loads them.
    for (int shown = 2; shown <= count; shown += 2) {
      // The grid is given the whole list so far, not just the two new titles.
      grid->show(1, std::vector<MovieTitle>(titles.begin(), titles.begin() + shown));
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(grid->cards().size(), std::size_t(count));
    // The steps give 52 widths and 55 heights, 2860 sizes for each count of titles, so whatever is
    // added inside these loops is paid for that often.
    for (int width = 360; width <= 720; width += 7) {
      for (int height = 300; height <= 900; height += 11) {
        scroll.resize(width, height);
        // A new size can show or hide the bar, which changes the grid's width and with it the
        // rows, so the layout gets several rounds of events to settle before it is checked.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // The grid is as wide as the room beside the bar, shown or not, and as high as its rows.
        ASSERT_LE(grid->width(), width - extent - 24) << count << " " << width << "x" << height;
        // The height is compared with the need at the width the grid has now; one left over from a
        // wider layout with fewer rows would be too small.
        ASSERT_GE(grid->height(), grid->heightForWidth(grid->width())) << count << " " << width << "x" << height;
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
