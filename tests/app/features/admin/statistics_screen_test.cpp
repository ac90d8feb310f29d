#include "app/features/admin/statistics_screen.h"

#include "admin_window.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "fixtures/statistics_fixture.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;
using fixtures::StatisticsFixture;

// The growth rate is passed in and not worked out from the other two, so a caller has to keep them
// in agreement, as in value(120, 100, 20).
Json value(double now, double before, double growth) {
  return {
      {"@type", "statisticalValue"}, {"value", now}, {"previous_value", before}, {"growth_rate_percentage", growth}};
}

// The text is the difference followed by the given rate with one decimal, after two spaces:
// 2'000'000 - 900'000 gives +1.1M. It is empty when both the difference and the rate are zero;
// with equal values and a rate of 0.25 it still reads +0 (0.3%). No change counts as a rise.
TEST(ValueGrid, WritesTheChangeOnlyWhenThereIsOne) {
  struct Case {
    double value, previous, growth;
    const char* text;
    bool rise;
  };
  const Case cases[] = {
      {1250, 1000, 25, "  +250 (25.0%)", true},   {1000, 1000, 0, "", true},
      {800, 1000, -20, "  -200 (-20.0%)", false}, {2'000'000, 900'000, 122.2, "  +1.1M (122.2%)", true},
      {1000, 1000, 0.25, "  +0 (0.3%)", true},
  };
  for (const Case& c : cases) {
    const ValueGrid::Cell cell{QStringLiteral("x"), c.value, c.previous, c.growth};
    EXPECT_EQ(ValueGrid::changeText(cell), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(ValueGrid::rise(cell), c.rise) << c.value;
  }
}

// Returns object names and not the visible titles, so the expected lists hold in any language.
std::vector<QString> cardTitles(const std::vector<StatGraphCard*>& cards) {
  std::vector<QString> names;
  for (StatGraphCard* card : cards) names.push_back(card->objectName());
  return names;
}

TEST(ChatStatisticsScreen, AChannelShowsItsValuesGraphsAndPostsAndAsksInTheThemesBrightness) {
  // Both themes run the same checks, because the brightness is sent along as is_dark and the
  // graphs are asked for accordingly.
  for (const bool dark : {false, true}) {
    AdminWindow w({.dark = dark});
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("getChatStatistics").answer(StatisticsFixture::channelStatistics(1'700'000'000, {30, 20}, true, 30));
    // Without a token condition this one answer serves whichever graph the page has to fetch on
    // its own.
    standIn.on("getStatisticalGraph").answer(StatisticsFixture::graphData(30, 2, 1'700'000'000'000));
    auto* page = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kChannelChat));
    const auto sent = standIn.requests(0, "getChatStatistics");
    // Exactly one request per window: the record must not carry over from the light run to the
    // dark one.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request["chat_id"], kChannelChat);
    EXPECT_EQ(sent[0].request["is_dark"], dark);
    ASSERT_NE(page->values(), nullptr);
    ASSERT_EQ(page->values()->cells().size(), 6u);
    EXPECT_EQ(page->values()->cells()[0].label, w.t(u"stat_followers"));
    EXPECT_EQ(page->values()->cells()[5].label, w.t(u"stat_reactions_per_story"));
    // The order is part of the check, and the indices below rely on it: 5 is new followers by
    // source, 6 is languages and 9 is story interactions.
    EXPECT_EQ(cardTitles(page->cards()),
              (std::vector<QString>{"stat_growth", "stat_followers_graph", "stat_notifications", "stat_views_by_hour",
                                    "stat_views_by_source", "stat_new_followers_by_source", "stat_languages",
                                    "stat_interactions", "stat_reactions", "stat_story_interactions"}));
    EXPECT_EQ(page->cards()[6]->state(), StatGraphCard::State::Pie);
    EXPECT_EQ(page->cards()[5]->state(), StatGraphCard::State::Lines) << "the token's graph was fetched";
    // A card whose graph failed stays in the list, so the positions of the others do not shift.
    EXPECT_EQ(page->cards()[9]->state(), StatGraphCard::State::Failed);
    auto* notifications = widgetOfType<SettingsRow>(page->content(), "stat_notifications_on");
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(notifications->trailingText(), "37.5%");
    // Rows of recent posts are named after the message id, here the 30 and 20 given to the
    // fixture.
    EXPECT_NE(page->content()->findChild<QWidget*>("post_30"), nullptr);
    EXPECT_NE(page->content()->findChild<QWidget*>("post_20"), nullptr);
  }
}

// Only the charts near the visible part are built when the page opens; the others keep their
// place at full height and are built once scrolled to, and only once.
TEST(ChatStatisticsScreen, ACardBelowTheVisiblePartBuildsItsChartWhenScrolledTo) {
  // The window is kept small so that the last of the ten cards lies well below the visible part;
  // in a tall window its chart could be built at once and the test would show nothing.
  AdminWindow w({.size = QSize(420, 800)});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatStatistics").answer(StatisticsFixture::channelStatistics(1'700'000'000, {30, 20}, false, 60));
  auto* page = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kChannelChat));
  ASSERT_EQ(page->cards().size(), 10u);
  StatGraphCard* first = page->cards().front();
  StatGraphCard* last = page->cards().back();
  // The last card already has its data, as its state says, yet no chart view. The state tells what
  // the answer held, not whether a chart exists.
  ASSERT_EQ(last->state(), StatGraphCard::State::Lines);
  ASSERT_NE(chartViewOf(first), nullptr) << "the top card is on screen";
  EXPECT_EQ(chartViewOf(last), nullptr) << "the bottom card is far below the screen";
  EXPECT_TRUE(last->plotArea()->isVisible());
  EXPECT_EQ(last->plotArea()->height(), first->plotArea()->height()) << "an unbuilt chart keeps its place";
  std::vector<QRect> before;
  // Positions are taken relative to the scrolled content and not to the page, so scrolling alone
  // does not change them and any difference later comes from a card that moved or grew.
  for (StatGraphCard* card : page->cards())
    before.push_back(QRect(card->mapTo(page->content(), QPoint(0, 0)), card->size()));

  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  scroll->ensureWidgetVisible(last);
  // The chart is looked for only after settling, which gives the scroll time to reach the card and
  // build it.
  w.settle();
  ASSERT_NE(chartViewOf(last), nullptr);
  EXPECT_TRUE(chartViewOf(last)->isVisible());
  EXPECT_EQ(chartViewOf(last)->chart()->series().size(), 2) << "filled with its graph";
  EXPECT_EQ(chartViewOf(last)->chart()->series().first()->type(), QAbstractSeries::SeriesTypeLine);
  // Goes over all cards and not just the last, since a card that changes its height would push
  // down those beneath it.
  for (std::size_t i = 0; i < page->cards().size(); ++i) {
    StatGraphCard* card = page->cards()[i];
    EXPECT_EQ(QRect(card->mapTo(page->content(), QPoint(0, 0)), card->size()), before[i])
        << card->objectName().toStdString() << " moved when charts were built";
  }

  // A QPointer turns null when its widget is deleted. With a plain pointer, a chart deleted and
  // built again at the same address would pass for the same one.
  const QPointer<QChartView> built = chartViewOf(last);
  // Scrolls the last card out of view and back in, the case in which a second chart could be built
  // or the series added twice.
  scroll->verticalScrollBar()->setValue(0);
  w.settle();
  scroll->ensureWidgetVisible(last);
  w.settle();
  EXPECT_EQ(chartViewOf(last), built.data()) << "built once";
  EXPECT_EQ(chartViewOf(last)->chart()->series().size(), 2);
}

// With no posts given to the fixture the heading is still there, but no descendant of the content
// has a name that starts with "post_".
TEST(ChatStatisticsScreen, StoriesAloneLeaveTheRecentPostsHeadingWithoutRows) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatStatistics").answer(StatisticsFixture::channelStatistics(1'700'000'000, {}, false, 10));
  auto* page = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kChannelChat));
  EXPECT_NE(page->content()->findChild<QWidget*>("stat_recent_posts"), nullptr);
  // findChildren searches the whole tree below the content, so a row nested in another container
  // would be found as well.
  for (QWidget* row : page->content()->findChildren<QWidget*>()) {
    EXPECT_FALSE(row->objectName().startsWith(u"post_")) << row->objectName().toStdString();
  }
}

// Stands in the place of a graph in an answer. The tests below expect the card of such a graph to
// be hidden.
Json errorGraph() { return {{"@type", "statisticalGraphError"}, {"error_message", "Not enough data"}}; }

// Only the senders vary between callers; administrators and inviters are empty and all eight
// graphs are errors, which leaves the period, the four values and at most one list to show.
Json supergroupStatistics(Json senders) {
  Json answer = {{"@type", "chatStatisticsSupergroup"},
                 {"period", {{"@type", "dateRange"}, {"start_date", 1'690'000'000}, {"end_date", 1'700'000'000}}},
                 {"member_count", value(120, 100, 20)},
                 {"message_count", value(50, 50, 0)},
                 {"viewer_count", value(30, 40, -25)},
                 {"sender_count", value(10, 10, 0)},
                 {"top_senders", std::move(senders)},
                 {"top_administrators", Json::array()},
                 {"top_inviters", Json::array()}};
  // Each graph key is filled in, so that a graph counts as failed through its error and not
  // through a missing field.
  for (const char* key : {"member_count_graph", "join_graph", "join_by_source_graph", "language_graph",
                          "message_content_graph", "action_graph", "day_graph", "week_graph"}) {
    answer[key] = errorGraph();
  }
  return answer;
}

TEST(ChatStatisticsScreen, AGroupWithoutGraphsShowsThePeriodValuesAndOnlyTheListsItHas) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The outer braces make an array with one sender in it, since the answer holds a list of
  // senders.
  standIn.on("getChatStatistics")
      .answer(supergroupStatistics({{{"@type", "chatStatisticsMessageSenderInfo"},
                                     {"user_id", kAnn},
                                     {"sent_message_count", 5},
                                     {"average_character_count", 3}}}));
  auto* page = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kSupergroupChat));
  ASSERT_EQ(page->cards().size(), 8u);
  // All eight cards exist but are hidden. isHidden() looks at the card's own flag, so a hidden
  // parent would not satisfy this check.
  for (StatGraphCard* card : page->cards()) EXPECT_TRUE(card->isHidden()) << card->objectName().toStdString();
  auto* period = page->content()->findChild<QLabel*>("statistics_period");
  ASSERT_NE(period, nullptr);
  // The dash with spaces around it stands between the two dates of the period; the dates
  // themselves are not compared, as their form is not what is tested.
  EXPECT_TRUE(period->text().contains(u" – "));
  ASSERT_EQ(page->values()->cells().size(), 4u);
  EXPECT_NE(page->content()->findChild<QWidget*>("stat_top_members"), nullptr);
  // An empty list leaves out its heading too, unlike the recent posts heading of a channel.
  EXPECT_EQ(page->content()->findChild<QWidget*>("stat_top_admins"), nullptr);
  EXPECT_EQ(page->content()->findChild<QWidget*>("stat_top_inviters"), nullptr);
  auto* ann = widgetOfType<SettingsRow>(page->content(), QStringLiteral("member_%1").arg(kAnn));
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->title(), "Ann");
  // The expected text is built with the English strings, so this relies on the window's default
  // language being English.
  EXPECT_EQ(ann->subtitle(), Strings(QStringLiteral("en")).count(u"messages", 5));
}

// The message of the refusal is shown word for word, and the content stays out of sight, so the
// page does not show empty cards beside the error.
TEST(ChatStatisticsScreen, AFailedReadShowsTheNetworksMessage) {
  AdminWindow w;
  test::StandInAccounts::standIn().on("getChatStatistics").fail(400, "STATS_UNAVAILABLE");
  auto* page = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kSupergroupChat));
  EXPECT_TRUE(page->errorLabel()->isVisible());
  EXPECT_EQ(page->errorLabel()->text(), "STATS_UNAVAILABLE");
  EXPECT_FALSE(page->content()->isVisible());
}

TEST(MessageStatisticsScreen, AsksOncePerOpeningAndShowsTheSharesAndGraphs) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatStatistics").answer(StatisticsFixture::channelStatistics(1'700'000'000, {30}, false, 10));
  standIn.on("getMessageStatistics")
      .answer({{"@type", "messageStatistics"},
               {"message_interaction_graph", StatisticsFixture::graphData(10, 2, 1'700'000'000'000)},
               {"message_reaction_graph", errorGraph()}});
  standIn.on("getMessagePublicForwards")
      .answer({{"@type", "publicForwards"}, {"total_count", 7}, {"forwards", Json::array()}, {"next_offset", ""}});
  auto* channel = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kChannelChat));
  // Opens the first recent post, whose id is the 30 given to the fixture; the request for its
  // statistics must carry that id.
  channel->openPost(0);
  w.settle();
  auto* post = dynamic_cast<MessageStatisticsScreen*>(w.navigator->top());
  ASSERT_NE(post, nullptr);
  const auto statistics = standIn.requests(0, "getMessageStatistics");
  const auto forwards = standIn.requests(0, "getMessagePublicForwards");
  ASSERT_EQ(statistics.size(), 1u);
  ASSERT_EQ(forwards.size(), 1u);
  EXPECT_EQ(statistics[0].request["message_id"], 30);
  // A limit of 1 is enough because the row shows total_count, which is 7 here although the list of
  // forwards is empty.
  EXPECT_EQ(forwards[0].request["limit"], 1);
  EXPECT_EQ(forwards[0].request["offset"], "");
  auto* shares = dynamic_cast<SettingsRow*>(post->sharesRow());
  ASSERT_NE(shares, nullptr);
  EXPECT_EQ(shares->trailingText(), "7");
  ASSERT_EQ(post->cards().size(), 2u);
  EXPECT_EQ(post->cards()[0]->state(), StatGraphCard::State::Lines);
  // The reaction graph is an error, so its card is hidden while the interaction card next to it
  // still shows lines.
  EXPECT_TRUE(post->cards()[1]->isHidden());
  // A rebuild of the window's look reads nothing again.
  w.scope->setTheme(buildTheme(Brightness::Dark, QColor(0x2A, 0x9D, 0xF4), {}, false));
  w.scope->setStrings(Strings(QStringLiteral("ru")));
  w.settle();
  // The record keeps growing through the test, so a count that is still 1 after the change of
  // theme and language proves that no second read was sent.
  EXPECT_EQ(standIn.requests(0, "getMessageStatistics").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "getMessagePublicForwards").size(), 1u);
}

// The page needs both answers: each request fails in turn while the other succeeds, and either
// failure hides the content. Here the general empty text appears, where the chat statistics page
// shows the message it received.
TEST(MessageStatisticsScreen, EitherFailureSaysNothingIsHere) {
  for (const char* failing : {"getMessageStatistics", "getMessagePublicForwards"}) {
    AdminWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("getMessageStatistics")
        .answer({{"@type", "messageStatistics"},
                 {"message_interaction_graph", errorGraph()},
                 {"message_reaction_graph", errorGraph()}});
    standIn.on("getMessagePublicForwards")
        .answer({{"@type", "publicForwards"}, {"total_count", 0}, {"forwards", Json::array()}, {"next_offset", ""}});
    // Registered after the good answer to the same request, so the test relies on the later answer
    // taking the place of the earlier one.
    standIn.on(failing).fail(400, "MESSAGE_ID_INVALID");
    auto* post = w.push(new MessageStatisticsScreen(*w.container, w.navigator, kChannelChat, 30));
    EXPECT_TRUE(post->emptyText()->isVisible()) << failing;
    EXPECT_FALSE(post->content()->isVisible()) << failing;
  }
}

}  // namespace
}  // namespace norvel::testing
