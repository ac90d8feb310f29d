#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/stories/story_menu.h"
#include "app/features/stories/story_statistics_screen.h"
#include "app/widgets/settings_row.h"
#include "fixtures/statistics_fixture.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing::story_statistics_test {
namespace {

namespace si = stand_in;
using fixtures::StatisticsFixture;
using si::Json;
using Window = StoriesWindow;

constexpr std::int64_t kEndMs = 1'700'000'000'000;

// The number of interaction series marks an answer: the brightness test sends 1 for the earlier
// question and 3 for the later one, and counts the series on the page to see which was used.
Json statistics(int interactionSeries = 2) {
  return {
      {"@type", "storyStatistics"},
      {"story_interaction_graph", StatisticsFixture::graphData(24, interactionSeries, kEndMs, false, {}, 3'600'000)},
      {"story_reaction_graph", StatisticsFixture::graphData(24, 1, kEndMs, false, {}, 3'600'000)}};
}

// The list stays empty whatever the count, so a page that shows 7 shares must have read
// total_count.
Json forwards(int count) {
  return {{"@type", "publicForwards"}, {"total_count", count}, {"forwards", Json::array()}, {"next_offset", ""}};
}

// Parses the fixture's story 41, the id that the requests are expected to carry.
StoryPtr ownPhoto(const Window& w) { return td_api::Story::fromJson(*w.stories->story(Window::kMe, 41)); }

// Spawns the opening coroutine, since a test body cannot await it, and settles so that the page is
// on top. Gives null if something else is there, which is why callers assert on it.
StoryStatisticsScreen* open(Window& w) {
  spawn(openStoryStatistics(w.navigator->home(), ownPhoto(w)), "statistics");
  w.settle();
  return dynamic_cast<StoryStatisticsScreen*>(w.navigator->top());
}

// Empty when the row is absent or of another type: dynamic_cast turns both cases into null.
QString sharesOf(const StoryStatisticsScreen* page) {
  const auto* row = dynamic_cast<const SettingsRow*>(page->sharesRow());
  return row ? row->trailingText() : QString();
}

// Goes through the story menu instead of open(), to check also that the menu's coroutine lasts as
// long as the page it opened.
TEST(StoryStatistics, TheMenuOpensThePageWhichAsksOnceAndShowsSharesAndGraphs) {
  Window w({.pushStories = false});
  w.standIn().on("getStoryStatistics").answer(statistics());
  w.standIn().on("getStoryPublicForwards").answer(forwards(7));
  std::optional<bool> result;
  spawn(
      [](QWidget* from, std::shared_ptr<TelegramAccount> account, StoryPtr story,
         std::optional<bool>* out) -> QCoro::Task<void> {
        auto showing = showStoryMenu(from, std::move(account), std::move(story));
        *out = co_await showing;
      }(w.navigator->home(), w.account, ownPhoto(w), &result),
      "menu");
  w.settle();
  ASSERT_TRUE(w.tap(QStringLiteral("storyMenu:stats")));
  auto* page = dynamic_cast<StoryStatisticsScreen*>(w.navigator->top());
  ASSERT_NE(page, nullptr);
  const auto asked = w.requests("getStoryStatistics");
  const auto counted = w.requests("getStoryPublicForwards");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(asked[0]["chat_id"], Window::kMe);
  EXPECT_EQ(asked[0]["story_id"], 41);
  EXPECT_EQ(asked[0]["is_dark"], false);
  EXPECT_EQ(counted[0]["story_poster_chat_id"], Window::kMe);
  EXPECT_EQ(counted[0]["story_id"], 41);
  EXPECT_EQ(counted[0]["offset"], "");
  // One entry is enough, because the page needs the total and not the forwards themselves.
  EXPECT_EQ(counted[0]["limit"], 1);
  EXPECT_EQ(sharesOf(page), "7");
  ASSERT_EQ(page->cards().size(), 2u);
  EXPECT_EQ(page->cards()[0]->objectName(), "stat_interactions");
  EXPECT_EQ(page->cards()[1]->objectName(), "stat_reactions");
  for (StatGraphCard* card : page->cards()) EXPECT_EQ(card->state(), StatGraphCard::State::Lines);
  // Two is the default of statistics(), so the first card was drawn from the interaction graph and
  // not from the reaction graph, which has one series.
  EXPECT_EQ(page->cards()[0]->data()->series.size(), 2u);
  EXPECT_EQ(result, std::nullopt) << "the menu waits for the page";

  // Layouts, repaints and a language switch ask for nothing again.
  w.window->resize(1200, 800);
  page->grab();
  w.scope->setStrings(Strings(QStringLiteral("ru")));
  w.settle();
  EXPECT_EQ(w.sent("getStoryStatistics"), 1);
  EXPECT_EQ(w.sent("getStoryPublicForwards"), 1);

  w.dismiss();
  EXPECT_EQ(result, std::optional<bool>(false)) << "the menu ends with the page";
}

// The page needs both answers. If either fails it shows the empty text without content, and no
// snack bar repeats the failure.
TEST(StoryStatistics, EitherFailureShowsNothingHereAndNoMessage) {
  for (const char* failing : {"getStoryStatistics", "getStoryPublicForwards"}) {
    Window w({.pushStories = false});
    w.standIn().on("getStoryStatistics").answer(statistics());
    w.standIn().on("getStoryPublicForwards").answer(forwards(3));
    // Set after the two good answers, this rule takes over for the one request it names while the
    // other still succeeds.
    w.standIn().on(failing).fail(400, "STORY_ID_INVALID");
    StoryStatisticsScreen* page = open(w);
    ASSERT_NE(page, nullptr) << failing;
    EXPECT_FALSE(page->loading()) << failing;
    EXPECT_TRUE(page->emptyText()->isVisible()) << failing;
    EXPECT_EQ(page->emptyText()->text(), stringsOf(page).t(u"nothing_here")) << failing;
    EXPECT_EQ(page->content(), nullptr) << failing;
    EXPECT_TRUE(w.scope->snackBarHost()->currentText().isEmpty()) << failing;
  }
}

TEST(StoryStatistics, AnotherBrightnessAsksAgainAndAnEarlierAnswerIsDropped) {
  // Whichever order the two pairs of answers come in, the page shows the later pair's.
  for (const bool earlierFirst : {true, false}) {
    Window w({.pushStories = false});
    // Holding keeps both requests open until the test replies, so the theme can change while the
    // page still waits.
    w.standIn().on("getStoryStatistics").hold();
    w.standIn().on("getStoryPublicForwards").hold();
    StoryStatisticsScreen* page = open(w);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loading());
    // A new accent of the same brightness draws the same graphs.
    w.scope->setTheme(buildTheme(Brightness::Light, QColor(0x2A, 0x9D, 0xF4), {}, false));
    w.settle();
    ASSERT_EQ(w.sent("getStoryStatistics"), 1);
    w.scope->setTheme(buildTheme(Brightness::Dark, QColor(0x2A, 0x9D, 0xF4), {}, false));
    w.settle();
    const auto asked = w.standIn().requests(0, "getStoryStatistics");
    const auto counted = w.standIn().requests(0, "getStoryPublicForwards");
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(asked[0].request["is_dark"], false);
    EXPECT_EQ(asked[1].request["is_dark"], true);
    EXPECT_TRUE(page->askedDark());
    // Pair 0 answers the question asked in light and pair 1 the one asked in dark. Shares of 10 or
    // 20 and series of 1 or 3 tell them apart, so both the row and the graph reveal a mix-up.
    const auto answerPair = [&](std::size_t pair, int shares) {
      w.standIn().reply(asked[pair], statistics(pair == 0 ? 1 : 3));
      w.standIn().reply(counted[pair], forwards(shares));
      w.settle();
    };
    if (earlierFirst) {
      answerPair(0, 10);
      EXPECT_TRUE(page->loading()) << "the earlier answer is not shown";
      answerPair(1, 20);
    } else {
      // The later pair is shown first here, and the earlier one arriving afterwards must not turn
      // 20 back into 10.
      answerPair(1, 20);
      answerPair(0, 10);
    }
    EXPECT_FALSE(page->loading());
    EXPECT_EQ(sharesOf(page), "20") << earlierFirst;
    ASSERT_EQ(page->cards().size(), 2u);
    ASSERT_TRUE(page->cards()[0]->data().has_value());
    EXPECT_EQ(page->cards()[0]->data()->series.size(), 3u) << earlierFirst;
  }
}

TEST(StoryStatisticsPictures, Render) {
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 720), QSize(1200, 800)}) {
        Window w({.language = language, .dark = dark, .size = size, .pushStories = false});
        w.standIn().on("getStoryStatistics").answer(statistics());
        w.standIn().on("getStoryPublicForwards").answer(forwards(1'234));
        StoryStatisticsScreen* page = open(w);
        ASSERT_NE(page, nullptr);
        const QImage image =
            renderPng(w.window.get(), size, pictureName("story_statistics", "graphs", language, dark, size));
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(page->cards()[1]->state(), StatGraphCard::State::Lines);
      }
    }
  }
  // Loading (the statistics held) and empty (they failed).
  for (const bool dark : {false, true}) {
    // Renders the two states without graphs. One language is enough here, while both brightnesses
    // are drawn.
    for (const bool fails : {false, true}) {
      Window w({.dark = dark, .size = {380, 720}, .pushStories = false});
      if (fails) {
        w.standIn().on("getStoryStatistics").fail(400, "STORY_ID_INVALID");
      } else {
        w.standIn().on("getStoryStatistics").hold();
      }
      w.standIn().on("getStoryPublicForwards").answer(forwards(0));
      StoryStatisticsScreen* page = open(w);
      ASSERT_NE(page, nullptr);
      renderPng(w.window.get(), {380, 720},
                pictureName("story_statistics", fails ? "empty" : "loading", "en", dark, {380, 720}));
      // The forwards are answered in both rounds. While the statistics are held, that one answer
      // must not end the loading.
      EXPECT_EQ(page->loading(), !fails);
    }
  }
}

}  // namespace
}  // namespace norvel::testing::story_statistics_test
