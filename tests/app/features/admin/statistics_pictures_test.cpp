/*
 * Renders the channel, supergroup and post statistics and the event log to pictures, and checks
 * that the graph cards fit their page. Each combination of language, theme and width gets its own
 * window, 3 x 2 x 2 = 12 runs. Within a run the pages are pushed one after another on the same
 * navigator, and the answers for a page are registered before it is pushed. The tall pictures and
 * the zoom are followed by a resize, so that the next page starts from the normal size.
 */
#include "admin_window.h"
#include "app/features/admin/event_log_screen.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/admin/statistics_screen.h"
#include "fixtures/statistics_fixture.h"
#include "support/render_png.h"

#include <QChartView>
#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;
using fixtures::StatisticsFixture;

// Seconds, fixed so that the pictures do not change with the clock. Graphs take milliseconds,
// hence kNow * 1000 below; the 64-bit type is needed for that product.
constexpr std::int64_t kNow = 1'765'000'000;

// Every card inside the page's width and, once resolved, as tall as what it shows.
void expectCardsFit(QWidget* page, const std::vector<StatGraphCard*>& cards) {
  for (StatGraphCard* card : cards) {
    // A failed card has no graph to make room for, so its size is not checked.
    if (card->state() == StatGraphCard::State::Failed) continue;
    // Maps the card's right edge into the page's coordinates: a card 400 wide that starts at x =
    // 10 ends at 410, which fits a page of 420. The height below may exceed what the card needs at
    // this width but not fall short of it.
    EXPECT_LE(card->mapTo(page, QPoint(card->width(), 0)).x(), page->width()) << card->objectName().toStdString();
    EXPECT_GE(card->height(), card->heightForWidth(card->width())) << card->objectName().toStdString();
  }
}

// The statistics pages and the recent actions as a person sees them, in every language and
// theme, narrow and wide; the long pictures hold the whole page.
TEST(StatisticsPictures, TheStatisticsPagesAndTheRecentActionsFitTheirPages) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        // Names the run in each failure message, for example "ru dark 420".
        SCOPED_TRACE(std::string(language) + (dark ? " dark " : " light ") + std::to_string(size.width()));
        // Ann gets a long first name, so rows that show her are tried with wide text at 420 pixels
        // too.
        AdminWindow w({.language = language, .dark = dark, .size = size, .annFirstName = "Annabella Konstantinovna"});
        si::TdStandIn& standIn = test::StandInAccounts::standIn();
        // Answers are tied to the chat id, because the supergroup page later sends the same
        // request and needs an answer of another type.
        standIn.on("getChatStatistics")
            .where({{"chat_id", kChannelChat}})
            .answer(StatisticsFixture::channelStatistics(kNow, {30, 20}, true, 120));
        standIn.on("getStatisticalGraph")
            .where({{"token", "async-sources"}})
            .answer(StatisticsFixture::graphData(120, 3, kNow * 1000));
        // Graph requests differ only by token, so each token has its own answer; this one must be
        // in place before the zoom below.
        standIn.on("getStatisticalGraph")
            .where({{"token", "zoom-members"}})
            .answer(StatisticsFixture::graphData(24, 1, kNow * 1000, false, {}, 3'600'000));
        const QSize tall(size.width(), 3600);
        auto* channel = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kChannelChat));
        renderPng(w.window.get(), size, pictureName("stats", "channel", language, dark, size));
        renderPng(w.window.get(), tall, pictureName("stats", "channel_long", language, dark, size));
        expectCardsFit(channel, channel->cards());
        StatGraphCard* growth = channel->cards().front();
        ASSERT_TRUE(growth->canZoom());
        // Index 60 needs a growth graph of at least 61 points, so the point count passed to the
        // fixture above cannot be cut freely.
        const double day = growth->data()->x[60];
        // zoomAt runs as a task of its own, and the card counts as zoomed only after the window
        // has settled.
        spawn(growth->zoomAt(day), "zoom");
        w.settle();
        EXPECT_TRUE(growth->zoomed());
        renderPng(w.window.get(), size, pictureName("stats", "channel_zoomed", language, dark, size));
        w.window->resize(size);

        Json senders = Json::array();
        for (std::int64_t id : {kAnn, kBot, kMe}) {
          senders.push_back({{"@type", "chatStatisticsMessageSenderInfo"},
                             {"user_id", id},
                             {"sent_message_count", 21},
                             {"average_character_count", 3}});
        }
        // The four values cover a rise, a fall, no change and a large number. The rates agree with
        // the figures: 14230 against 15100 is 870 less, and 870 / 15100 gives the -5.8 percent.
        Json group = {
            {"@type", "chatStatisticsSupergroup"},
            {"period", {{"@type", "dateRange"}, {"start_date", kNow - 2'592'000}, {"end_date", kNow}}},
            {"member_count",
             {{"@type", "statisticalValue"},
              {"value", 1250},
              {"previous_value", 1000},
              {"growth_rate_percentage", 25}}},
            {"message_count",
             {{"@type", "statisticalValue"},
              {"value", 14230},
              {"previous_value", 15100},
              {"growth_rate_percentage", -5.8}}},
            {"viewer_count",
             {{"@type", "statisticalValue"}, {"value", 611}, {"previous_value", 611}, {"growth_rate_percentage", 0}}},
            {"sender_count",
             {{"@type", "statisticalValue"},
              {"value", 2'400'000},
              {"previous_value", 1'200'000},
              {"growth_rate_percentage", 100}}},
            {"top_senders", senders},
            {"top_administrators",
             {{{"@type", "chatStatisticsAdministratorActionsInfo"},
               {"user_id", kAnn},
               {"deleted_message_count", 14},
               {"banned_user_count", 2},
               {"restricted_user_count", 5}}}},
            {"top_inviters", {{{"@type", "chatStatisticsInviterInfo"}, {"user_id", kBot}, {"added_member_count", 9}}}}};
        // These six graphs can share one shape; the language and day graphs are set apart below
        // because they are built with other arguments.
        for (const char* key : {"member_count_graph", "join_graph", "join_by_source_graph", "message_content_graph",
                                "action_graph", "week_graph"}) {
          group[key] = StatisticsFixture::graphData(60, 3, kNow * 1000);
        }
        group["language_graph"] = StatisticsFixture::graphData(60, 4, kNow * 1000, true);
        group["day_graph"] = StatisticsFixture::graphData(24, 1, kNow * 1000, false, {}, 3'600'000);
        standIn.on("getChatStatistics").where({{"chat_id", kSupergroupChat}}).answer(group);
        auto* supergroup = w.push(new ChatStatisticsScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("stats", "group", language, dark, size));
        renderPng(w.window.get(), tall, pictureName("stats", "group_long", language, dark, size));
        // Back to the normal size before the check, so the group's cards are measured in the
        // window a person would see and not in the tall one.
        w.window->resize(size);
        expectCardsFit(supergroup, supergroup->cards());

        standIn.on("getMessageStatistics")
            .answer({{"@type", "messageStatistics"},
                     {"message_interaction_graph", StatisticsFixture::graphData(48, 2, kNow * 1000)},
                     {"message_reaction_graph", StatisticsFixture::graphData(48, 3, kNow * 1000)}});
        // The total is 14 while the list is empty, so the page has only the count to show.
        standIn.on("getMessagePublicForwards")
            .answer(
                {{"@type", "publicForwards"}, {"total_count", 14}, {"forwards", Json::array()}, {"next_offset", ""}});
        auto* post = w.push(new MessageStatisticsScreen(*w.container, w.navigator, kChannelChat, 30));
        renderPng(w.window.get(), size, pictureName("stats", "post", language, dark, size));
        expectCardsFit(post, post->cards());

        // The log's answers go in before its screen is pushed, since the screen's rows are checked
        // right after opening.
        StatisticsFixture::installEventLog(
            standIn, {{kSupergroupChat, StatisticsFixture::makeEvents(40, kNow, {kAnn, kBot}, kSupergroupChat)}});
        auto* log = w.push(new EventLogScreen(*w.container, w.navigator, kSupergroupChat));
        renderPng(w.window.get(), size, pictureName("stats", "event_log", language, dark, size));
        EXPECT_TRUE(log->list()->isVisible());
        // Row 0 is the newest event, so the check depends on the fixture making that one
        // reportable.
        EXPECT_TRUE(log->model()->at(0).reportable) << "the newest event offers not_spam";
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
