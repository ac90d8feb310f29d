#include "app/features/search/search_screen.h"
#include "app/features/stories/found_stories_screen.h"
#include "app/features/stories/story_grid.h"
#include "app/features/stories/story_viewer.h"
#include "app/routes/search.h"
#include "app/widgets/app_bar.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;
using Story = fixtures::StoryFixture;

// Builds a photo story for any chat and id by borrowing the content of Ann's sample story 3. That
// sample has to exist, since the pointer is used without a check. Stories made this way differ in
// chat and id but share the same photo.
Json photoStory(const Window& w, std::int64_t chat, std::int32_t id) {
  const Json* sample = w.stories->story(Window::kAnn, 3);
  return Story::story(chat, id, 1'700'000'000, (*sample)["content"], false);
}

// Wraps stories as one page of search results. An empty `next` marks the last page; any other text
// is the offset the screen must send to get the following one.
Json found(std::vector<Json> stories, std::string next) {
  // Counted before the vector is moved into the JSON below; read afterwards, the size could no
  // longer be relied on.
  const auto count = static_cast<std::int32_t>(stories.size());
  return Json{{"@type", "foundStories"},
              {"total_count", count},
              {"stories", std::move(stories)},
              {"next_offset", std::move(next)}};
}

// Reduces the grid's groups to pairs of chat id and story count, in the model's order, so one
// comparison covers the grouping, the order and the counts together.
std::vector<std::pair<std::int64_t, int>> groupsOf(const FoundStoriesScreen& screen) {
  std::vector<std::pair<std::int64_t, int>> groups;
  for (const auto& group : screen.grid()->model()->groups()) {
    groups.emplace_back(group.chatId, static_cast<int>(group.stories.size()));
  }
  return groups;
}

// Opens the tag's screen and lets its first request run. Answers must be installed before this
// call, because settling already sends the search. The cast gives null when another screen, or
// none, is on top, so callers check the result before using it.
FoundStoriesScreen* openTag(Window& w, const QString& tag) {
  openStoriesByTag(w.navigator->home(), tag);
  w.settle();
  return dynamic_cast<FoundStoriesScreen*>(w.navigator->top());
}

// The column count is the smallest that keeps a cell within the limit once the gaps are taken off.
TEST(StoryGrid, CellsStayAtMost160WideIn916) {
  struct Case {
    int width;
    int columns;
  };
  // At 380, three columns leave (380 - 4 - 4) / 3 = 124 per cell, while two would give 187. The
  // pair 162 and 166 sits around the limit: one column is 158 wide at 162 but would be 162 at 166,
  // so a second one appears. At 1200, seven columns would be about 169 wide and eight are 147.75.
  for (const Case& c : std::vector<Case>{{380, 3}, {162, 1}, {166, 2}, {1200, 8}}) {
    EXPECT_EQ(StoryGrid::columnsFor(c.width), c.columns) << c.width;
    const double cell = StoryGrid::cellWidthFor(c.width, c.columns);
    EXPECT_LE(cell, StoryGrid::kMaxCellWidth) << c.width;
    // Adds the layout up again: a margin of 2 on both sides, the cells, and a gap of 2 between
    // neighbours. For 380 that is 2 + 3 * 124 + 2 * 2 + 2 = 380. The tolerance covers cell widths
    // that are not whole numbers.
    EXPECT_NEAR(2 + c.columns * cell + (c.columns - 1) * 2 + 2, c.width, 0.01) << "2 px apart and around";
  }
}

TEST(StoryGrid, APhotoWithoutSizesAndALiveStoryGetThePlaceholder) {
  // Without pushed stories the feed starts empty, yet the samples can still be read through
  // `w.stories`, which `photoStory` depends on.
  Window w({.pushStories = false});
  Json noSizes = photoStory(w, Window::kAnn, 5);
  // Leaves the photo itself in place and empties its list of sizes, so the lookup has to cope with
  // a photo that has nothing to pick from.
  noSizes["content"]["photo"]["sizes"] = Json::array();
  const Json live = Story::story(Window::kAnn, 6, 0, Story::liveContent(3), false);
  EXPECT_EQ(StoryGrid::thumbnailOf(*td_api::Story::fromJson(noSizes)), nullptr);
  EXPECT_EQ(StoryGrid::thumbnailOf(*td_api::Story::fromJson(live)), nullptr);
  EXPECT_NE(StoryGrid::thumbnailOf(*td_api::Story::fromJson(photoStory(w, Window::kAnn, 7))), nullptr);
  // A video brings its own thumbnail, so the file chosen must be that one and not the video's
  // file.
  const Json* video = w.stories->story(Window::kAnn, 2);
  EXPECT_EQ(StoryGrid::thumbnailOf(*td_api::Story::fromJson(*video))->id,
            (*video)["content"]["video"]["thumbnail"]["file"]["id"].get<std::int64_t>());
}

// Playing from a cell hands the viewer the rest of the group from that cell on. The stories before
// it are left out, not merely skipped over.
TEST(StoryGrid, TheThirdOfFiveCellsPlaysFromTheThird) {
  Window w({.pushStories = false});
  std::vector<StoryPtr> stories;
  for (std::int32_t id : {50, 40, 30, 20, 10})
    stories.push_back(td_api::Story::fromJson(photoStory(w, Window::kAnn, id)));
  auto* grid = new StoryGrid(*w.container, w.navigator->home());
  grid->resize(380, 600);
  grid->setStories(Window::kAnn, stories);
  grid->show();
  w.settle();
  // Group 0, cell 2, counted from zero: in the ids 50, 40, 30, 20, 10 that is story 30.
  grid->play(0, 2);
  w.settle();
  auto* viewer = dynamic_cast<StoryViewer*>(w.navigator->top());
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->entries().size(), 1u);
  std::vector<std::int32_t> ids;
  for (const auto& info : viewer->entries()[0]->stories) ids.push_back(info->storyId);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{30, 20, 10}));
  EXPECT_EQ(viewer->entries()[0]->maxReadStoryId, 30) << "the largest taken id";
  EXPECT_EQ(viewer->currentStoryId(), 30);
}

// The three stories arrive as Ann, Bob, Ann. The second one from Ann joins her existing group
// instead of starting a new one after Bob, which gives Ann two stories and Bob one.
TEST(FoundStories, APageIsGroupedByPosterInOrderOfFirstAppearance) {
  Window w({.pushStories = false});
  w.standIn()
      .on("searchPublicStoriesByTag")
      .answer(
          found({photoStory(w, Window::kAnn, 1), photoStory(w, Window::kBob, 2), photoStory(w, Window::kAnn, 3)}, ""));
  FoundStoriesScreen* screen = openTag(w, QStringLiteral("#samarkand"));
  ASSERT_NE(screen, nullptr);
  const auto sent = w.requests("searchPublicStoriesByTag");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["tag"], "#samarkand");
  // Chat id 0 names no poster, so the search is not narrowed to one chat.
  EXPECT_EQ(sent[0]["story_poster_chat_id"], 0);
  EXPECT_EQ(sent[0]["limit"], 30);
  EXPECT_EQ(sent[0]["offset"], "");
  EXPECT_EQ(screen->appBar()->title(), "#samarkand");
  EXPECT_EQ(groupsOf(*screen), (std::vector<std::pair<std::int64_t, int>>{{Window::kAnn, 2}, {Window::kBob, 1}}));
  EXPECT_TRUE(screen->grid()->model()->footerText().isEmpty()) << "no next page: no load_more";
  EXPECT_FALSE(screen->loading());
}

// Covers two guards in paging: a press while a page is under way sends nothing, and a story that
// comes back on a later page is not added again.
TEST(FoundStories, LoadMoreAsksOncePerPageAndListsAStoryOnce) {
  Window w({.pushStories = false});
  w.standIn()
      .on("searchPublicStoriesByTag")
      .where({{"offset", ""}})
      .answer(found({photoStory(w, Window::kAnn, 1)}, "p2"));
  // Held back so that the second page is still under way when `loadMore` is called again. Answered
  // at once, it would not show whether the second call is ignored.
  w.standIn().on("searchPublicStoriesByTag").where({{"offset", "p2"}}).hold();
  FoundStoriesScreen* screen = openTag(w, QStringLiteral("#tea"));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->grid()->model()->footerText(), "Load more");
  screen->loadMore();
  screen->loadMore();
  w.settle();
  // Two requests in total: the first page, sent on opening, and one for offset "p2".
  EXPECT_EQ(w.sent("searchPublicStoriesByTag"), 2) << "the second press waits for the page on its way";
  EXPECT_FALSE(screen->grid()->model()->footerEnabled());
  const auto held = w.standIn().lastRequest("searchPublicStoriesByTag");
  ASSERT_TRUE(held.has_value());
  // The page repeats a story already listed.
  w.standIn().reply(*held, found({photoStory(w, Window::kAnn, 1), photoStory(w, Window::kBob, 9)}, ""));
  w.settle();
  // One story listed plus two on the new page, less the repeated one, makes two. Ann's group must
  // stay at one story as well, so the repeat may not slip into the grid either.
  EXPECT_EQ(screen->stories().size(), 2u);
  EXPECT_EQ(groupsOf(*screen), (std::vector<std::pair<std::int64_t, int>>{{Window::kAnn, 1}, {Window::kBob, 1}}));
  EXPECT_TRUE(screen->grid()->model()->footerText().isEmpty());
}

// A failed first page ends in the empty state, while a failure further down keeps what is listed
// and lets the same page be asked for again.
TEST(FoundStories, FailedPages) {
  {
    Window w({.pushStories = false});
    w.standIn().on("searchPublicStoriesByTag").fail(400, "TAG_INVALID");
    FoundStoriesScreen* screen = openTag(w, QStringLiteral("#x"));
    ASSERT_NE(screen, nullptr);
    // Asks whether the label would show if the screen did, so the check does not depend on the
    // window being on display.
    EXPECT_TRUE(screen->emptyLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->emptyLabel()->text(), "Nothing found");
  }
  Window w({.pushStories = false});
  w.standIn()
      .on("searchPublicStoriesByTag")
      .where({{"offset", ""}})
      .answer(found({photoStory(w, Window::kAnn, 1)}, "p2"));
  // The failure serves a single request. The retry below then meets the successful answer for the
  // same offset.
  w.standIn().on("searchPublicStoriesByTag").where({{"offset", "p2"}}).fail(500, "INTERNAL").once();
  FoundStoriesScreen* screen = openTag(w, QStringLiteral("#x"));
  ASSERT_NE(screen, nullptr);
  screen->loadMore();
  w.settle();
  EXPECT_EQ(screen->stories().size(), 1u) << "the list stays";
  // The offset moves on only with a page that arrived. Had the failure cleared or advanced it, the
  // retry would ask for the wrong page or for none.
  EXPECT_EQ(screen->offset(), "p2");
  EXPECT_TRUE(screen->grid()->model()->footerEnabled());
  w.standIn()
      .on("searchPublicStoriesByTag")
      .where({{"offset", "p2"}})
      .answer(found({photoStory(w, Window::kBob, 2)}, ""));
  screen->loadMore();
  w.settle();
  const auto sent = w.requests("searchPublicStoriesByTag");
  // The first page, the failed second page and its retry.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["offset"], "p2") << "the same page again";
  EXPECT_EQ(screen->stories().size(), 2u);
}

TEST(FoundStories, TheSearchsTagRowOpensThem) {
  Window w({.pushStories = false});
  w.standIn().on("searchPublicStoriesByTag").answer(found({}, ""));
  // Goes through the route instead of calling `openStoriesByTag`, so this also covers the route's
  // registration. The tag must reach the request with its leading sign unchanged.
  spawn(open(w.navigator->home(), routes::search::StoriesByTag{.tag = QStringLiteral("$TON")}), "tag");
  w.settle();
  auto* screen = dynamic_cast<FoundStoriesScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(w.requests("searchPublicStoriesByTag").at(0)["tag"], "$TON");
  EXPECT_TRUE(screen->emptyLabel()->isVisibleTo(screen));
}

// A venue is searched by provider and id, a location by its address, and the location's title is
// made from that address.
TEST(FoundStories, AreasOpenTheirSearch) {
  Window w({.pushStories = false});
  w.standIn().on("searchPublicStoriesByVenue").answer(found({}, ""));
  w.standIn().on("searchPublicStoriesByLocation").answer(found({}, ""));
  // The opener takes the area's type, not the whole area, so that part is cut out of the JSON
  // first.
  const Json venue = Story::venueArea("Registan")["type"];
  openStoriesForArea(w.navigator->home(), td_api::StoryAreaType::fromJson(venue));
  w.settle();
  auto sent = w.requests("searchPublicStoriesByVenue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["venue_provider"], "foursquare");
  EXPECT_EQ(sent[0]["venue_id"], "4b5a1e7bf964a520");
  EXPECT_EQ(sent[0]["limit"], 30);
  struct Case {
    std::string city, street;
    QString title;
  };
  // City and street are joined with a comma. With an empty city the title is the street alone,
  // with no comma left in front.
  for (const Case& c : std::vector<Case>{{"Samarkand", "Registan street", "Samarkand, Registan street"},
                                         {"", "Amir Temur avenue", "Amir Temur avenue"}}) {
    openStoriesForArea(w.navigator->home(),
                       td_api::StoryAreaType::fromJson(Story::locationArea(c.city, c.street)["type"]));
    w.settle();
    auto* screen = dynamic_cast<FoundStoriesScreen*>(w.navigator->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->appBar()->title(), c.title);
    // Both cases run in the same window and its list of requests grows, so the latest one belongs
    // to the current case.
    EXPECT_EQ(w.requests("searchPublicStoriesByLocation").back()["address"]["street"], c.street);
  }
}

// Opening a chat's active stories either plays them or leaves the user where they are with a short
// message.
TEST(StoryOpeners, ActiveStoriesPlayFromTheFirstUnreadOrSayThereAreNone) {
  Window w({.pushStories = false});
  // Stories 1 to 3 with story 1 as the last one read, so the first unread story, where playing
  // must begin, is 2.
  const Json active = Story::activeStoriesUpdate(Window::kAnn, {1, 2, 3}, 1, 5, 0)["active_stories"];
  w.standIn().on("getChatActiveStories").where({{"chat_id", Window::kAnn}}).answer(active);
  w.standIn()
      .on("getChatActiveStories")
      .where({{"chat_id", Window::kBob}})
      .answer(Story::activeStoriesUpdate(Window::kBob, {}, 0, 0, 0)["active_stories"]);
  spawn(openChatActiveStories(w.navigator->home(), w.account, Window::kBob), "none");
  w.settle();
  // Bob has no active stories, so no screen may have been pushed. Running his case first keeps the
  // depth at zero for this check.
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(w.scope->snackBarHost()->currentText(), "No active stories");
  spawn(openChatActiveStories(w.navigator->home(), w.account, Window::kAnn), "some");
  w.settle();
  auto* viewer = dynamic_cast<StoryViewer*>(w.navigator->top());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentStoryId(), 2);
}

// Draws twelve combinations of language, theme and size, each from the top and scrolled to the
// end, then the loading and empty states in both themes.
TEST(FoundStoriesPictures, Render) {
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 720), QSize(1200, 800)}) {
        Window w({.language = language, .dark = dark, .size = size, .pushStories = false});
        std::vector<Json> stories;
        const Json* video = w.stories->story(Window::kAnn, 2);
        // Seven photos and one video for Ann, four photos for Bob and a live story for Cleo: three
        // groups of 8, 4 and 1, with the last one drawn as a placeholder.
        for (int i = 0; i < 7; ++i) stories.push_back(photoStory(w, Window::kAnn, 100 + i));
        // Copied because the sample is read-only here. The new id keeps the copy apart from the
        // photos, which have ids 100 to 106 and 300 to 303.
        Json v = *video;
        v["id"] = 200;
        stories.push_back(v);
        for (int i = 0; i < 4; ++i) stories.push_back(photoStory(w, Window::kBob, 300 + i));
        Json live = Story::story(Window::kCleo, 400, 0, Story::liveContent(4), false);
        stories.push_back(live);
        // A next offset that is not empty is what makes the footer appear; the second picture
        // needs it.
        w.standIn().on("searchPublicStoriesByTag").answer(found(stories, "next"));
        openTag(w, QStringLiteral("#samarkand"));
        w.settle();
        const QImage image =
            renderPng(w.window.get(), size, pictureName("found_stories", "groups", language, dark, size));
        EXPECT_FALSE(image.isNull());
        // The end of the list with its "load_more" button.
        auto* screen = dynamic_cast<FoundStoriesScreen*>(w.navigator->top());
        ASSERT_NE(screen, nullptr);
        screen->grid()->list()->verticalScrollBar()->setValue(screen->grid()->list()->verticalScrollBar()->maximum());
        renderPng(w.window.get(), size, pictureName("found_stories", "load_more", language, dark, size));
        EXPECT_EQ(screen->grid()->model()->footerText(), stringsOf(screen).t(u"load_more"));
      }
    }
  }
  // Loading (the first page held) and nothing found.
  for (const bool dark : {false, true}) {
    // Both states show a grid without stories. They differ in whether the first page has been
    // answered, so exactly one of `loading` and the empty label may be on.
    for (const bool empty : {false, true}) {
      Window w({.dark = dark, .size = {380, 720}, .pushStories = false});
      if (empty) {
        w.standIn().on("searchPublicStoriesByTag").answer(found({}, ""));
      } else {
        w.standIn().on("searchPublicStoriesByTag").hold();
      }
      FoundStoriesScreen* screen = openTag(w, QStringLiteral("#samarkand"));
      ASSERT_NE(screen, nullptr);
      renderPng(w.window.get(), {380, 720},
                pictureName("found_stories", empty ? "empty" : "loading", "en", dark, {380, 720}));
      EXPECT_EQ(screen->loading(), !empty);
      EXPECT_EQ(screen->emptyLabel()->isVisible(), empty);
    }
  }
}

}  // namespace
}  // namespace norvel::testing
