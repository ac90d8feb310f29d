#include "app/features/stat_charts/stat_graph_card.h"

#include "app/features/admin/admin_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// The first entry of a column is its id and the rest are values. The column typed "x" supplies the
// horizontal positions and does not count as a series, so this text holds one series of three
// points: (1,5), (2,7), (3,6).
const char* kMembers = R"({"columns":[["x",1,2,3],["y0",5,7,6]],"types":{"x":"x","y0":"line"},
  "names":{"y0":"Members"},"colors":{"y0":"#3497ED"}})";

TEST(ChartData, ReadsTheColumnsOfAGraph) {
  const auto data = ChartData::parse(kMembers);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->series.size(), 1u);
  EXPECT_EQ(data->series[0].name, "Members");
  EXPECT_EQ(data->series[0].color, QColor(0x34, 0x97, 0xED));
  EXPECT_EQ(data->series[0].values, (std::vector<double>{5, 7, 6}));
  EXPECT_EQ(data->x, (std::vector<double>{1, 2, 3}));
  EXPECT_FALSE(data->isPie);
}

// Either mark is enough alone: the second text gives y0 no type and relies on the root "pie". The
// total is the plain sum of a series, here 5 + 7 + 6 = 18.
TEST(ChartData, TellsShareChartsByTypeOrByTheRootFlag) {
  const char* byType =
      R"({"columns":[["x",1,2,3],["y0",5,7,6]],"types":{"x":"x","y0":"pie"},"names":{"y0":"Members"}})";
  const char* byFlag = R"({"columns":[["x",1,2,3],["y0",5,7,6]],"types":{"x":"x"},"pie":true})";
  for (const char* text : {byType, byFlag}) {
    const auto data = ChartData::parse(text);
    ASSERT_TRUE(data) << text;
    EXPECT_TRUE(data->isPie) << text;
    EXPECT_EQ(data->total(0), 18) << text;
  }
}

// The name falls back to the column id when "names" has no entry for it, and a number there is
// turned into text, so 42 becomes "42". The empty column has no id to read and is dropped without
// failing the whole text, so "Two" lands at index 2.
TEST(ChartData, NamesAColumnByItsIdOrItsNameAsText) {
  const auto data = ChartData::parse(R"({"columns":[["y0",1],["y1",2],[],["y2",3]],"names":{"y1":42,"y2":"Two"}})");
  ASSERT_TRUE(data);
  ASSERT_EQ(data->series.size(), 3u) << "an empty column is skipped";
  EXPECT_EQ(data->series[0].name, "y0");
  EXPECT_EQ(data->series[1].name, "42");
  EXPECT_EQ(data->series[2].name, "Two");
  EXPECT_EQ(data->series[0].color, QColor(0x21, 0x96, 0xF3)) << "no colour: the fallback";
}

// One bad part refuses the whole text instead of giving a partial chart: a null or quoted value, a
// column that starts with a number instead of an id, a container of the wrong kind, a type that is
// not text, a root that is an array, and JSON cut off early.
TEST(ChartData, RefusesATextWithAValueOfTheWrongType) {
  const char* cases[] = {
      R"({"columns":[["x",1,2],["y0",5,null]],"types":{"x":"x"}})",
      R"({"columns":[["y0",5,"7"]]})",
      R"({"columns":[[5,7]]})",
      R"({"columns":{"y0":[1]}})",
      R"({"columns":[["y0",1]],"types":[]})",
      R"({"columns":[["y0",1]],"names":"y0"})",
      R"({"columns":[["y0",1]],"types":{"y0":3}})",
      R"([["y0",1]])",
      R"({"columns":[["y0",1])",
  };
  for (const char* text : cases) EXPECT_FALSE(ChartData::parse(text)) << text;
}

// Parsing succeeds here, and a null "colors" is accepted as if it were absent. An empty series
// list is therefore a valid result that callers must handle; the card turns it into State::Failed.
TEST(ChartData, AGraphOfOnlyAnXColumnHasNoSeries) {
  const auto data = ChartData::parse(R"({"columns":[["x",1,2]],"types":{"x":"x"},"colors":null})");
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->series.empty());
}

// In "a#000000#10ff20" the last hash wins, giving 10ff20. Everything else must be exactly
// hexadecimal digits or the fallback colour is used: "#-12345" has six characters after the hash,
// but a number parser that accepts a sign would wrongly let it through.
TEST(ChartData, ReadsTheSixDigitsAfterTheLastHash) {
  const std::pair<const char*, QColor> cases[] = {
      {"#3497ED", QColor(0x34, 0x97, 0xED)},         {"rgb#3497ED", QColor(0x34, 0x97, 0xED)},
      {"a#000000#10ff20", QColor(0x10, 0xff, 0x20)}, {"#12345", QColor(0x21, 0x96, 0xF3)},
      {"3497ED", QColor(0x21, 0x96, 0xF3)},          {"#34G7ED", QColor(0x21, 0x96, 0xF3)},
      {"#-12345", QColor(0x21, 0x96, 0xF3)},         {"", QColor(0x21, 0x96, 0xF3)},
  };
  for (const auto& [text, colour] : cases) EXPECT_EQ(ChartData::color(text), colour) << text;
}

// The unit follows the size of the value before rounding, so 999,999 stays in thousands and
// 999.999 rounds to "1000.0K". Shortening starts at 10,000, with 9,999 still written in full. A
// shortened number keeps its one decimal even when it is zero, while a small whole number has
// none, and the sign does not affect the choice.
TEST(CompactNumber, WritesLargeNumbersShort) {
  const std::pair<double, const char*> cases[] = {
      {999'999, "1000.0K"},
      {1'000'000, "1.0M"},
      {2'500'000, "2.5M"},
      {9'999, "9999"},
      {10'000, "10.0K"},
      {12'345, "12.3K"},
      {-1'200'000, "-1.2M"},
      {12, "12"},
      {7.5, "7.5"},
      {0.5, "0.5"},
      {0, "0"},
      {-250, "-250"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(compactNumber(x), QString::fromLatin1(text)) << x;
}

// With one argument this makes a graph for which canZoom() is false; passing a zoom token makes
// its points clickable.
Json graphData(const std::string& json, const std::string& zoom = {}) {
  return {{"@type", "statisticalGraphData"}, {"json_data", json}, {"zoom_token", zoom}};
}
// Serves both as the graph a card starts with and as a server answer that again holds only a
// token, which is what drives the retries.
Json graphAsync(const std::string& token) { return {{"@type", "statisticalGraphAsync"}, {"token", token}}; }

// A window on which open() shows a page holding one card of a graph (stand-in rules are set
// between the two).
struct CardPage {
  AdminWindow w;
  StatGraphCard* card = nullptr;
  void open(const Json& graph) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    card = new StatGraphCard(kChannelChat, QStringLiteral("Growth"), td_api::StatisticalGraph::fromJson(graph), page);
    column->addWidget(card);
    column->addStretch(1);
    // Pushed last, so the card is already laid out in the page when the page is shown.
    w.push(page);
  }
};

// Of two charts shown at once, one is built for the coming frame and the other once that frame
// has painted its empty place, so the page does not wait for both.
TEST(StatGraphCard, OfTwoChartsShownAtOnceTheSecondFollowsTheFirstFrame) {
  AdminWindow w;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // Unlike CardPage::open(), the page is pushed while still empty. The cards are then shown by
  // hand below, with no settle() in between, so the moment before the first frame can be observed.
  w.push(page);
  std::vector<StatGraphCard*> cards;
  for (int i = 0; i < 2; ++i) {
    cards.push_back(new StatGraphCard(kChannelChat, QStringLiteral("Growth"),
                                      td_api::StatisticalGraph::fromJson(graphData(kMembers)), page));
    column->addWidget(cards.back());
  }
  column->addStretch(1);
  for (StatGraphCard* card : cards) card->show();
  EXPECT_NE(chartViewOf(cards[0]), nullptr);
  EXPECT_EQ(chartViewOf(cards[1]), nullptr) << "not before the first frame";
  // The state comes from the parsed data, not from the chart view, so it is already Lines while
  // the view does not exist yet.
  EXPECT_EQ(cards[1]->state(), StatGraphCard::State::Lines);
  w.settle();
  ASSERT_NE(chartViewOf(cards[1]), nullptr) << "after it";
  EXPECT_EQ(chartViewOf(cards[1])->chart()->series().size(), 1);
  EXPECT_TRUE(chartViewOf(cards[1])->isVisible());
}

TEST(StatGraphCard, DrawsLinesOrListsTotalsOrHidesItself) {
  struct Case {
    const char* what;
    Json graph;
    StatGraphCard::State state;
  };
  const Case cases[] = {
      {"lines", graphData(kMembers), StatGraphCard::State::Lines},
      {"pie", graphData(R"({"columns":[["y0",5,7,6]],"types":{"y0":"pie"}})"), StatGraphCard::State::Pie},
      {"a null value", graphData(R"({"columns":[["y0",5,null]]})"), StatGraphCard::State::Failed},
      {"no series", graphData(R"({"columns":[["x",1]],"types":{"x":"x"}})"), StatGraphCard::State::Failed},
      {"an error",
       {{"@type", "statisticalGraphError"}, {"error_message", "not enough data"}},
       StatGraphCard::State::Failed},
  };
  for (const Case& c : cases) {
    CardPage page;
    page.open(c.graph);
    EXPECT_EQ(page.card->state(), c.state) << c.what;
    // Failed is the only state that hides the card. A pie card stays visible but without its plot
    // area, as the next check shows.
    EXPECT_EQ(page.card->isHidden(), c.state == StatGraphCard::State::Failed) << c.what;
    EXPECT_EQ(page.card->plotArea()->isVisible(), c.state == StatGraphCard::State::Lines) << c.what;
    if (c.state == StatGraphCard::State::Lines) {
      ASSERT_NE(chartViewOf(page.card), nullptr) << "a card outside a scrolling page draws at once";
      EXPECT_TRUE(chartViewOf(page.card)->isVisible());
      ASSERT_EQ(chartViewOf(page.card)->chart()->series().size(), 1) << c.what;
      auto* line = static_cast<QLineSeries*>(chartViewOf(page.card)->chart()->series().first());
      EXPECT_EQ(line->count(), 3);
      // Points pair the two columns by index: x[1] is 2 and y0[1] is 7.
      EXPECT_EQ(line->at(1), QPointF(2, 7));
      EXPECT_EQ(line->pen().color(), QColor(0x34, 0x97, 0xED));
    }
  }
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "getStatisticalGraph").empty()) << "nothing to fetch";
}

// The value marks are round numbers from zero (or below the lowest value) up past the highest,
// whole for whole values, not quarters of the largest value ("43.8" of 175).
TEST(StatGraphCard, TheValueMarksAreRoundNumbers) {
  struct Case {
    const char* values;
    QStringList marks;
  };
  const Case cases[] = {
      {"100,176,140", {"0", "50", "100", "150", "200"}},
      {"100,175,140", {"0", "50", "100", "150", "200"}},
      {"3,7,5", {"0", "2", "4", "6", "8"}},
      {"0,1,1", {"0", "1", "2", "3", "4"}},
      {"0.1,0.3,0.2", {"0", "0.1", "0.2", "0.3", "0.4"}},
      {"-30,176,20", {"-100", "0", "100", "200", "300"}},
      {"80,100,100", {"0", "25", "50", "75", "100"}},
  };
  for (const Case& c : cases) {
    CardPage page;
    page.open(graphData(std::string(R"({"columns":[["x",1,2,3],["y0",)") + c.values +
                        R"(]],"types":{"x":"x","y0":"line"},"names":{"y0":"Members"}})"));
    ASSERT_NE(chartViewOf(page.card), nullptr) << c.values;
    const QList<QAbstractAxis*> axes = chartViewOf(page.card)->chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1) << c.values;
    auto* axis = qobject_cast<QCategoryAxis*>(axes.first());
    ASSERT_NE(axis, nullptr) << c.values;
    QStringList marks = axis->categoriesLabels();
    for (QString& mark : marks) mark.remove(QChar(0x200B));
    EXPECT_EQ(marks, c.marks) << c.values;
    EXPECT_DOUBLE_EQ(axis->min(), marks.front().toDouble()) << "the lowest mark at the bottom: " << c.values;
    EXPECT_DOUBLE_EQ(axis->max(), marks.back().toDouble()) << "the highest at the top: " << c.values;
  }
  // A span too wide for a number still draws (and does not hang).
  CardPage page;
  // The difference, 2e308, is beyond the largest double (about 1.8e308) and becomes infinite, so a
  // step derived from it cannot be relied on to end a loop.
  page.open(graphData(R"({"columns":[["x",1,2],["y0",-1e308,1e308]],"types":{"x":"x","y0":"line"}})"));
  EXPECT_EQ(page.card->state(), StatGraphCard::State::Lines);
}

TEST(StatGraphCard, FetchesAGraphGivenAsAToken) {
  CardPage page;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getStatisticalGraph").answer(graphData(kMembers));
  page.open(graphAsync("later"));
  const auto sent = standIn.requests(0, "getStatisticalGraph");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["chat_id"], kChannelChat);
  EXPECT_EQ(sent[0].request["token"], "later");
  // A plain fetch sends x as 0; only a zoom sends the position of a point.
  EXPECT_EQ(sent[0].request["x"], 0);
  EXPECT_EQ(page.card->state(), StatGraphCard::State::Lines);
}

// Every answer is another token, so the card keeps waiting. Retry n comes kFirstRetryMs * 2^(n-1)
// after the previous request, and after kMaxRetries of them the card gives up, for 1 + kMaxRetries
// requests in all.
TEST(StatGraphCard, AGraphThatStaysATokenIsAskedForAFewTimesThenHidden) {
  CardPage page;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getStatisticalGraph").answer(graphAsync("again"));
  page.open(graphAsync("first"));
  const auto asked = [&] { return standIn.requests(0, "getStatisticalGraph").size(); };
  ASSERT_EQ(asked(), 1u);
  EXPECT_EQ(page.card->state(), StatGraphCard::State::Waiting);
  // Each wait is longer than the one before: just short of it nothing is asked.
  int wait = StatGraphCard::kFirstRetryMs;
  for (int retry = 1; retry <= StatGraphCard::kMaxRetries; ++retry) {
    // Stopping 1 ms short and then adding that millisecond pins the delay from both sides. Before
    // retry n there have been n requests, counting the first one.
    page.w.td.clock.advance(std::chrono::milliseconds(wait - 1));
    page.w.settle();
    EXPECT_EQ(asked(), static_cast<std::size_t>(retry)) << "retry " << retry << " comes after " << wait << " ms";
    page.w.td.clock.advance(std::chrono::milliseconds(1));
    page.w.settle();
    ASSERT_EQ(asked(), static_cast<std::size_t>(retry + 1));
    // A retry sends the token from the latest answer, not the "first" it was opened with.
    EXPECT_EQ(standIn.requests(0, "getStatisticalGraph").back().request["token"], "again");
    wait *= 2;
  }
  EXPECT_EQ(page.card->state(), StatGraphCard::State::Failed);
  EXPECT_TRUE(page.card->isHidden());
  page.w.td.clock.advance(std::chrono::minutes(10));
  page.w.settle();
  EXPECT_EQ(asked(), static_cast<std::size_t>(1 + StatGraphCard::kMaxRetries)) << "no more after giving up";
}

// The card disappears quietly: the error text must not reach the window's snack messages either.
TEST(StatGraphCard, AFailedFetchHidesTheCardWithoutAMessage) {
  CardPage page;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getStatisticalGraph").fail(400, "STATS_GRAPH_INVALID");
  page.open(graphAsync("first"));
  EXPECT_EQ(page.card->state(), StatGraphCard::State::Failed);
  EXPECT_TRUE(page.card->isHidden());
  EXPECT_TRUE(page.w.snacks->currentText().isEmpty());
}

TEST(StatGraphCard, AClickOnAZoomableGraphFetchesThatPointAndBackReturns) {
  CardPage page;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  const std::string days =
      R"({"columns":[["x",1700000000000,1700086400000,1700172800000],["y0",5,7,6]],"types":{"x":"x","y0":"line"}})";
  const std::string hours =
      R"({"columns":[["x",1700086400000,1700090000000],["y0",1,2],["y1",3,4]],"types":{"x":"x"}})";
  // This answer is used only by the click, since the graph opened next already carries its data.
  standIn.on("getStatisticalGraph").answer(graphData(hours));
  page.open(graphData(days, "zoom-1"));
  ASSERT_TRUE(page.card->canZoom());
  QChartView* view = chartViewOf(page.card);
  // The same chart is read again after zooming and after going back, so the card has to refill
  // this object and not replace it.
  QChart* chart = view->chart();
  // Where the middle point is drawn.
  const QPointF scene = chart->mapToPosition(QPointF(1700086400000.0, 7), chart->series().first());
  const QPoint at = view->mapFromScene(scene);
  EXPECT_EQ(page.card->xAt(at), 1700086400000.0);
  // The click goes to the viewport, where a graphics view receives its mouse events. It lands 3
  // pixels beside the point, yet the request must carry the exact x of the nearest point and not
  // the position under the cursor.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at + QPoint(3, 0));
  page.w.settle();
  const auto sent = standIn.requests(0, "getStatisticalGraph");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["token"], "zoom-1");
  // The time in milliseconds is far beyond 32 bits, so it has to be sent as a 64-bit whole number.
  EXPECT_EQ(sent[0].request["x"], 1700086400000LL);
  ASSERT_TRUE(page.card->zoomed());
  // The two series y0 and y1 of the hourly graph replace the single daily one; going back restores
  // that one and hides the button again.
  EXPECT_EQ(chart->series().size(), 2);
  EXPECT_FALSE(page.card->backButton()->isHidden());
  page.card->backButton()->click();
  page.w.settle();
  EXPECT_FALSE(page.card->zoomed());
  EXPECT_EQ(chart->series().size(), 1);
  EXPECT_TRUE(page.card->backButton()->isHidden());
}

// With nothing to zoom into, a click inside the view must not send a request.
TEST(StatGraphCard, AGraphWithoutAZoomIgnoresClicks) {
  CardPage page;
  page.open(graphData(kMembers));
  EXPECT_FALSE(page.card->canZoom());
  QTest::mouseClick(chartViewOf(page.card)->viewport(), Qt::LeftButton, {}, QPoint(100, 60));
  page.w.settle();
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "getStatisticalGraph").empty());
}

}  // namespace
}  // namespace norvel::testing
