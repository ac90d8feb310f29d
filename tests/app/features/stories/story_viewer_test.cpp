/*
 * Drives the story viewer in a test window over a fixture feed: which story it opens on, how it
 * moves between stories and chats, how long each one runs, what it reports and how it treats video
 * players. A test opens the viewer at a feed index, acts on it, then lets the work finish with
 * settle() or moves the clock with advance() before it checks the viewer's state and the requests
 * sent. Rules for failing, held or changed answers must be set before the viewer that should meet
 * them is opened. Players and viewers may be deleted as stories change, so several tests watch
 * them through QPointer.
 */
#include "app/widgets/formatted_text_view.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;

// Goes through the JSON of an update and TDLib's own parsing instead of filling the object by
// hand. Stories with an id up to maxRead count as read.
ActiveStoriesPtr entryOf(std::int64_t chatId, std::vector<std::int32_t> ids, std::int32_t maxRead) {
  const Json update = fixtures::StoryFixture::activeStoriesUpdate(chatId, ids, maxRead, 1, 1'700'000'000);
  return td_api::ChatActiveStories::fromJson(update["active_stories"]);
}

// A request without the field gives 0 instead of throwing, so a wrong request fails a comparison
// and does not abort the test.
std::int32_t storyIdOf(const Json& request) { return request.value("story_id", 0); }

// The first local file path an answer names, or empty.
QString firstLocalPath(const Json& value) {
  // Searches depth first. An object with a "local" object of its own settles its branch at once,
  // even when the path there is empty; the caller then goes on to the next sibling.
  if (value.is_object()) {
    if (const auto local = value.find("local"); local != value.end() && local->is_object()) {
      return QString::fromStdString(local->value("path", std::string()));
    }
    for (const auto& [key, item] : value.items()) {
      if (QString path = firstLocalPath(item); !path.isEmpty()) return path;
    }
  } else if (value.is_array()) {
    for (const Json& item : value) {
      if (QString path = firstLocalPath(item); !path.isEmpty()) return path;
    }
  }
  return {};
}

TEST(StoryFixture, ItsPicturesGoWithItThoughTheStandInKeepsItsHandlers) {
  si::TdStandIn& standIn = si::TdStandIn::instance();
  standIn.reset();
  QString picture;
  {
    fixtures::StoryFixture stories({.me = 1, .chats = {10, 11, 12}});
    stories.install(standIn);
    picture = firstLocalPath(stories.answer({{"@type", "getStory"}, {"story_poster_chat_id", 10}, {"story_id", 1}}));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(picture));
  }
  EXPECT_FALSE(QFileInfo::exists(picture));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(picture).path())) << "the fixture's folder is left behind";
  standIn.reset();
}

TEST(StoryEntries, StartAtTheFirstUnreadStory) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> ids;
    std::int32_t maxRead;
    int first;
    bool unread;
  };
  // With ids 5, 6, 7 and 5 read, the first unread story is 6, at index 1. When nothing is unread
  // the index is 0, so a read entry plays from its start; a maxRead of 9 beyond the last id counts
  // as read too.
  for (const Case& c : std::vector<Case>{{"none read", {5, 6, 7}, 0, 0, true},
                                         {"all read", {5, 6, 7}, 7, 0, false},
                                         {"some read", {5, 6, 7}, 5, 1, true},
                                         {"read past the last", {5, 6}, 9, 0, false}}) {
    const ActiveStoriesPtr entry = entryOf(1, c.ids, c.maxRead);
    EXPECT_EQ(firstUnreadStoryIndex(*entry), c.first) << c.name;
    EXPECT_EQ(hasUnreadStories(*entry), c.unread) << c.name;
  }
}

TEST(StoryEntries, EntriesWithoutStoriesAreSkipped) {
  const ActiveStoriesPtr a = entryOf(1, {1}, 0);
  const ActiveStoriesPtr empty = entryOf(2, {}, 0);
  const ActiveStoriesPtr b = entryOf(3, {2}, 0);
  struct Case {
    std::vector<ActiveStoriesPtr> entries;
    int index;
    std::vector<std::int64_t> kept;
    int moved;
  };
  // The index goes in as a position in the full list and comes out as one in the kept list. For
  // {a, empty, b} and 2, dropping the empty entry moves b from 2 to 1. Null entries are dropped
  // like empty ones, and -1 means that nothing is left to play.
  for (const Case& c : std::vector<Case>{{{a, empty, b}, 2, {1, 3}, 1},
                                         {{a, empty, b}, 1, {1, 3}, 1},  // the empty one: the next kept
                                         {{a, b, empty}, 2, {1, 3}, 1},  // nothing after it: the last kept
                                         {{empty, nullptr}, 0, {}, -1},
                                         {{}, 0, {}, -1}}) {
    // playableEntries rewrites the index it is given, so it gets a copy of the constant case's
    // value.
    int index = c.index;
    const auto kept = playableEntries(c.entries, index);
    std::vector<std::int64_t> ids;
    for (const auto& e : kept) ids.push_back(e->chatId);
    EXPECT_EQ(ids, c.kept);
    EXPECT_EQ(index, c.moved);
  }
}

// An entry without stories leaves nothing to play, so no viewer is pushed and no story is
// requested.
TEST(StoryViewer, NothingOpensForAFeedWithoutStories) {
  Window w({.pushStories = false});
  openStoryViewer(w.navigator->home(), {entryOf(5, {}, 0)}, 0);
  w.settle();
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(w.sent("getStory"), 0);
}

TEST(StoryViewer, OpensOnTheFirstUnreadStoryOfTheTappedChatOnly) {
  Window w;
  // Ann has read her first story; Bob's are all unread; Cleo's are all read.
  test::StandInAccounts::apply(*w.account,
                               fixtures::StoryFixture::activeStoriesUpdate(Window::kAnn, {1, 2, 3}, 1, 1900, 0));
  w.settle();
  // With story 1 of 1, 2, 3 read, the viewer has to open on 2.
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentChatId(), Window::kAnn);
  EXPECT_EQ(viewer->currentStoryId(), 2);
  ASSERT_TRUE(viewer->story());
  EXPECT_EQ(viewer->story()->id, 2);

  viewer->closeViewer();
  w.settle();
  viewer = w.open(w.indexOf(Window::kCleo));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentStoryId(), 21) << "all read: the first story";
}

TEST(StoryViewer, MovesAcrossChatsAndClosesAfterTheLast) {
  Window w;
  // A list of two chats puts the end within reach: Ann's stories 1, 2, 3 and then Cleo's 21, 22.
  const std::vector<ActiveStoriesPtr> entries = {w.feed()[static_cast<std::size_t>(w.indexOf(Window::kAnn))],
                                                 w.feed()[static_cast<std::size_t>(w.indexOf(Window::kCleo))]};
  StoryViewer* viewer = w.open(0, entries);
  ASSERT_NE(viewer, nullptr);
  // Closing may delete the viewer, so the last check needs a pointer that turns null instead of
  // dangling.
  QPointer<StoryViewer> alive(viewer);
  EXPECT_EQ(viewer->currentStoryId(), 1);

  // Back from the first story of the first chat: the same story starts over, nothing is asked.
  w.advance(2000);
  // Two of the six seconds have passed, so progress stands near a third. The value near 0 below
  // therefore shows a restart.
  const int asked = w.sent("getStory");
  viewer->previous();
  w.settle();
  EXPECT_EQ(w.sent("getStory"), asked);
  EXPECT_EQ(viewer->currentStoryId(), 1);
  EXPECT_NEAR(viewer->progress(), 0.0, 0.01);

  // Forward from Ann's last: Cleo's first, though it is read.
  viewer->next();
  viewer->next();
  viewer->next();
  w.settle();
  EXPECT_EQ(viewer->currentChatId(), Window::kCleo);
  EXPECT_EQ(viewer->currentStoryId(), 21);
  // Back from Cleo's first: Ann's last.
  viewer->previous();
  w.settle();
  EXPECT_EQ(viewer->currentChatId(), Window::kAnn);
  EXPECT_EQ(viewer->currentStoryId(), 3);

  // From 3 the two calls lead to 21 and then 22, the last story of the list.
  viewer->next();
  viewer->next();
  w.settle();
  EXPECT_EQ(viewer->currentStoryId(), 22);
  viewer->next();
  w.settle();
  EXPECT_TRUE(alive.isNull() || alive->closed()) << "forward from the last story of the last chat closes";
  EXPECT_EQ(w.navigator->depth(), 0);
}

// openStory and closeStory tell the server that a story is being viewed. Ghost mode must send
// neither; otherwise each story opened is closed once, in the same order.
TEST(StoryViewer, GhostModeReportsNothingAndOtherwiseEachStoryOpensAndClosesOnce) {
  for (const bool ghost : {true, false}) {
    Window w;
    w.setGhostMode(ghost);
    StoryViewer* viewer = w.open(w.indexOf(Window::kCleo));
    ASSERT_NE(viewer, nullptr);
    w.advance(6000);  // the second story
    EXPECT_EQ(viewer->currentStoryId(), 22);
    viewer->closeViewer();
    w.settle();
    // Loading is not reporting: both stories are fetched in either mode.
    EXPECT_EQ(w.sent("getStory"), 2) << ghost;
    const auto opened = w.requests("openStory");
    const auto closed = w.requests("closeStory");
    if (ghost) {
      EXPECT_TRUE(opened.empty());
      EXPECT_TRUE(closed.empty());
      continue;
    }
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(storyIdOf(opened[0]), 21);
    EXPECT_EQ(storyIdOf(opened[1]), 22);
    EXPECT_EQ(storyIdOf(closed[0]), 21) << "closed when the viewer moved on";
    EXPECT_EQ(storyIdOf(closed[1]), 22) << "closed when the viewer closed";
    EXPECT_EQ(opened[0].value("story_poster_chat_id", std::int64_t{0}), Window::kCleo);
  }
}

// A story lasts 6000 ms of the test clock, so 3000 ms is a progress of 0.5.
TEST(StoryViewer, EachStoryRunsSixSecondsOnTheClockAndHoldingPauses) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kCleo));
  ASSERT_NE(viewer, nullptr);
  w.advance(3000);
  EXPECT_NEAR(viewer->progress(), 0.5, 0.02);
  viewer->pause();
  // Ten seconds would be more than enough to move on, so staying on 21 shows that the pause stops
  // the count.
  w.advance(10'000);
  EXPECT_EQ(viewer->currentStoryId(), 21) << "paused: it stays";
  viewer->resume();
  // After the pause 3000 ms remain. 2900 leaves 100 to go, and the next 200 crosses the end. Had
  // the count started over on resume, 21 would still be showing.
  w.advance(2900);
  EXPECT_EQ(viewer->currentStoryId(), 21);
  w.advance(200);
  EXPECT_EQ(viewer->currentStoryId(), 22);
}

TEST(StoryViewer, AVideoLongerThanSixSecondsAdvancesAtSix) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  // Six seconds finish the photo, story 1, and bring the viewer to the video, story 2.
  w.advance(6000);
  ASSERT_EQ(viewer->currentStoryId(), 2);
  EXPECT_EQ(viewer->contentKind(), "spinner") << "until the player is ready";
  QPointer<FakeVideoPlayer> player = w.lastPlayer();
  ASSERT_NE(player, nullptr);
  // The count waits for the player, so a slow start takes nothing from the viewing time.
  EXPECT_FALSE(viewer->progressRunning());
  player->open(14'500, {720, 1280});
  w.settle();
  EXPECT_EQ(viewer->contentKind(), "video");
  EXPECT_TRUE(player->state().playing);
  // The six seconds start when the player opens. 5900 ms is just short of them and 6100 just past,
  // although the video itself lasts 14.5 seconds.
  w.advance(5900);
  EXPECT_EQ(viewer->currentStoryId(), 2);
  w.advance(200);
  EXPECT_EQ(viewer->currentStoryId(), 3);
  EXPECT_TRUE(player.isNull() || player->isReleased()) << "the story's player goes with it";
}

// A player exists as soon as a video story is reached, before it can play. Moving on in that state
// has to release it, or it could finish opening and appear over another story.
TEST(StoryViewer, OnePlayerAtATimeAndALatePlayerIsNeverShown) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  viewer->next();
  w.settle();
  QPointer<FakeVideoPlayer> first = w.lastPlayer();
  ASSERT_NE(first, nullptr);
  // The user moves on while the player still initialises.
  viewer->next();
  w.settle();
  EXPECT_TRUE(first.isNull() || first->isReleased());
  EXPECT_EQ(viewer->player(), nullptr);
  EXPECT_EQ(w.livePlayers(), 0);
  // Back to the video and on to the own video: never two live players.
  viewer->previous();
  w.settle();
  EXPECT_EQ(w.livePlayers(), 1);
  w.lastPlayer()->open();
  w.settle();
  EXPECT_EQ(viewer->player(), w.lastPlayer());
  viewer->closeViewer();
  w.settle();
  EXPECT_EQ(w.livePlayers(), 0);
}

// Gaps are 4 wide while there is room and shrink when there are many stories. For 404 and 3
// stories, two gaps leave 396, or 132 a segment. For 101 stories, 100 gaps of 1.01 take 101, a
// quarter of the room, and each segment gets 303 / 101 = 3. At 200 the gaps still take about a
// quarter, leaving some 1.5 a segment.
TEST(StoryViewer, SegmentsFillTheRoomAndKeepAWidthHoweverManyStories) {
  struct Case {
    int count;
    double gap;
  };
  for (const Case& c : std::vector<Case>{{1, 0}, {3, 4}, {20, 4}, {101, 1.01}, {200, 0.5075}}) {
    const auto segments = StoryViewer::segmentLayout(404, c.count);
    EXPECT_NEAR(segments.gap, c.gap, 0.001) << c.count;
    EXPECT_GT(segments.width, 1.0) << c.count;
    // There is one gap fewer than there are segments, and together they must add up to the full
    // 404.
    EXPECT_NEAR(c.count * segments.width + (c.count - 1) * segments.gap, 404, 0.001) << c.count;
  }
}

// The player must go when its viewer is covered and when its window is destroyed. Only after the
// first of these does a new one follow.
TEST(StoryViewer, APageOverAPlayingVideoOrTheWindowClosingTakesThePlayerSafely) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  viewer->next();
  w.settle();
  QPointer<FakeVideoPlayer> first = w.lastPlayer();
  ASSERT_NE(first, nullptr);
  first->open(14'500, {720, 1280});
  w.settle();
  ASSERT_EQ(viewer->contentKind(), "video");
  // A page over the viewer (the story's statistics, say) takes its player.
  spawn(w.navigator->push(new QWidget), "page over the viewer");
  w.settle();
  // The viewer is hidden but still in the navigator, which is why its pointer can be used again
  // once the page is dismissed.
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_TRUE(first.isNull() || first->isReleased());
  EXPECT_EQ(viewer->player(), nullptr);
  EXPECT_EQ(w.livePlayers(), 0);
  // Back on top, the video plays again in a new player.
  w.dismiss();
  ASSERT_TRUE(viewer->isVisible());
  QPointer<FakeVideoPlayer> second = w.lastPlayer();
  ASSERT_NE(second, nullptr);
  // first.data() is null if the old player was deleted. The check matters when it was only
  // released and still exists: that object must not be used again.
  ASSERT_NE(second.data(), first.data());
  second->open(14'500, {720, 1280});
  w.settle();
  EXPECT_EQ(viewer->contentKind(), "video");
  EXPECT_EQ(viewer->player(), second.data());
  EXPECT_TRUE(second->state().playing);
  EXPECT_TRUE(viewer->progressRunning());
  // The window closing while the video plays: the player goes with it, and nothing is built in
  // the window being taken down.
  w.window.reset();
  // The viewer went with the window, so nothing here touches its pointer. The QPointer and the
  // window's counter are still valid.
  EXPECT_TRUE(second.isNull() || second->isReleased());
  EXPECT_EQ(w.livePlayers(), 0);
}

TEST(StoryViewer, AFailedVideoDownloadOrStoryShowsTheFailureInsteadOfTheSpinner) {
  Window w;
  const Json* video = w.stories->story(Window::kAnn, 2);
  ASSERT_NE(video, nullptr);
  // Takes the file's id from the fixture's own story, so that the rule below fails the download of
  // this one video and no other file.
  const Json file = (*video)["content"]["video"]["video"];
  w.standIn().on("downloadFile").where({{"file_id", file["id"]}}).fail(400, "FILE_DOWNLOAD_FAILED");
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  viewer->next();
  w.settle();
  EXPECT_EQ(viewer->contentKind(), "error");
  EXPECT_FALSE(viewer->error().isEmpty());
  // Progress stands still on a failure, so the story does not slip away before the user has read
  // the message.
  EXPECT_FALSE(viewer->progressRunning());
  // The download failed first, so no player may be left behind for it.
  EXPECT_EQ(w.livePlayers(), 0);

  viewer = w.open(w.indexOf(Window::kDan));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->contentKind(), "error");
  EXPECT_EQ(viewer->error(), "STORY NOT FOUND");
  w.advance(10'000);
  EXPECT_EQ(viewer->currentChatId(), Window::kDan) << "a failed story waits for the user";
}

// A story the server is too busy to give says so in the user's words, as every other place
// does, not TDLib's English with its seconds.
TEST(StoryViewer, AStoryRefusedForTooManyRequestsSaysToWait) {
  Window w;
  // Replaces the fixture's answer to getStory. TDLib's message names the seconds to wait; the
  // viewer must show its own translated text for the 429 instead.
  w.standIn().handle("getStory", [](int, const Json&) -> std::optional<Json> {
    return stand_in::error(429, "Too Many Requests: retry after 16");
  });
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  w.settle();
  EXPECT_EQ(viewer->contentKind(), "error");
  EXPECT_EQ(viewer->error(), stringsOf(viewer).t(u"err_FLOOD_WAIT"));
}

// Leaves story 21 while its answer is still held. When a late answer comes, the viewer must keep
// showing 22.
TEST(StoryViewer, ALateAnswerForAStoryLeftIsDropped) {
  Window w;
  const fixtures::StoryFixture* stories = w.stories.get();
  // Returning nullopt passes the request on to the rules, where hold() leaves story 21 unanswered.
  // The other stories are answered here at once, so the viewer can move to 22 and load it.
  w.standIn().handle("getStory", [stories](int, const Json& r) -> std::optional<Json> {
    if (r.value("story_id", 0) == 21) return std::nullopt;  // held by the rule below
    return stories->answer(r);
  });
  w.standIn().on("getStory").hold();
  StoryViewer* viewer = w.open(w.indexOf(Window::kCleo));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->contentKind(), "spinner");
  viewer->next();
  w.settle();
  ASSERT_EQ(viewer->currentStoryId(), 22);
  const auto late = w.standIn().lastRequest("getStory");
  ASSERT_TRUE(late.has_value());
  w.standIn().reply(*late, stories->answer(late->request));
  w.settle();
  ASSERT_TRUE(viewer->story());
  EXPECT_EQ(viewer->story()->id, 22);
  // Dropping the answer also means not reporting the story: 21 was never shown, so it must not
  // count as viewed.
  for (const Json& opened : w.requests("openStory")) EXPECT_NE(storyIdOf(opened), 21);
}

TEST(StoryViewer, TapsGoBackOnTheLeftThirdAndForwardFromExactlyOneThird) {
  // A width of 600 makes one third exactly 200, so the boundary can be hit without rounding.
  Window w({.size = {600, 800}});
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->width(), 600);
  viewer->tapAt(200);  // exactly one third
  w.settle();
  EXPECT_EQ(viewer->currentStoryId(), 2);
  // Half a pixel left of the boundary goes back, while 200 itself went forward: the boundary
  // belongs to the forward side.
  viewer->tapAt(199.5);
  w.settle();
  EXPECT_EQ(viewer->currentStoryId(), 1);
}

TEST(StoryViewer, OnlyADragFasterThanThreeHundredDownwardsCloses) {
  // The limit itself does not close, and the sign matters: downwards is positive, so a fast upward
  // drag of -900 stays open.
  EXPECT_FALSE(StoryViewer::closesOnDrag(300));
  EXPECT_TRUE(StoryViewer::closesOnDrag(301));
  EXPECT_FALSE(StoryViewer::closesOnDrag(-900)) << "upwards";
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  // The same two values go through the real handler. At 300 the viewer is still the one page on
  // the navigator; at 301 it is gone.
  viewer->dragReleased(300);
  w.settle();
  EXPECT_EQ(w.navigator->depth(), 1);
  viewer->dragReleased(301);
  w.settle();
  EXPECT_EQ(w.navigator->depth(), 0);
}

// Uses isVisibleTo(viewer), which asks whether a control would show along with the viewer and so
// does not depend on the window being on screen.
TEST(StoryViewer, ReplyRowHeartAndViewCounterFollowTheStory) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->replyRow()->isVisibleTo(viewer)) << "another's replyable story";
  EXPECT_FALSE(viewer->viewCounter()->isVisibleTo(viewer));
  EXPECT_EQ(viewer->chipTexts(),
            (QStringList{"Registan Square and the Ulugh Beg Madrasah", "Samarkand", "Amir Temur avenue"}));
  EXPECT_TRUE(viewer->captionView()->isVisibleTo(viewer));
  EXPECT_FALSE(viewer->menuButton()->isVisibleTo(viewer)) << "no story menu registered: no button";
  EXPECT_FALSE(viewer->chipRow()->findChild<QToolButton*>()->isEnabled()) << "no area search: the chips do nothing";
  viewer->closeViewer();
  w.settle();

  viewer = w.open(w.indexOf(Window::kMe));
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->replyRow()->isVisibleTo(viewer)) << "own story";
  EXPECT_TRUE(viewer->viewCounter()->isVisibleTo(viewer));
  EXPECT_EQ(viewer->viewCountLabel()->text(), "1.2K");
  viewer->closeViewer();
  w.settle();

  // Another's story that cannot be replied to.
  w.standIn().handle("getStory", [stories = w.stories.get()](int, const Json& r) -> std::optional<Json> {
    // Starts from the fixture's answer and changes one field, so the missing reply row can come
    // from can_be_replied alone. The handler is set after the earlier viewers closed and does not
    // affect them.
    Json answer = stories->answer(r);
    answer["can_be_replied"] = false;
    return answer;
  });
  viewer = w.open(w.indexOf(Window::kCleo));
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->story());
  EXPECT_FALSE(viewer->replyRow()->isVisibleTo(viewer));
}

// A like is followed by reading the story again, and the heart's state comes from that answer.
// Hence the checks look at both the request sent and the reaction on the story afterwards.
TEST(StoryViewer, TheHeartLikesWithTheBareHeartAndTakesALikeBack) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kCleo));
  ASSERT_NE(viewer, nullptr);
  viewer->toggleLike();
  w.settle();
  auto sent = w.requests("setStoryReaction");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["reaction_type"]["@type"], "reactionTypeEmoji");
  // U+2764 alone. The emoji form often carries U+FE0F after it, which would make a different
  // string.
  EXPECT_EQ(sent[0]["reaction_type"]["emoji"], "\u2764") << "no variation selector";
  ASSERT_TRUE(viewer->story()->chosenReactionType) << "read again from the local store";
  // only_local makes TDLib answer from what it already has, so refreshing after a like costs no
  // network request.
  EXPECT_TRUE(w.requests("getStory").back().value("only_local", false));

  viewer->toggleLike();
  w.settle();
  sent = w.requests("setStoryReaction");
  ASSERT_EQ(sent.size(), 2u);
  // TDLib takes a missing or null reaction type as removing the reaction, so either form is
  // accepted.
  EXPECT_TRUE(!sent[1].contains("reaction_type") || sent[1]["reaction_type"].is_null());
  EXPECT_FALSE(viewer->story()->chosenReactionType);
}

// Covers the three outcomes of the reply field: kept for a blank reply, emptied after sending, and
// filled again after a refusal.
TEST(StoryViewer, AReplyIsSentTrimmedAndPutBackWhenItFails) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kCleo));
  ASSERT_NE(viewer, nullptr);
  viewer->replyField()->setText("   ");
  viewer->sendReply();
  w.settle();
  EXPECT_EQ(w.sent("sendMessage"), 0);
  EXPECT_EQ(viewer->replyField()->text(), "   ") << "a blank reply leaves the field alone";

  viewer->replyField()->setText("  lovely  ");
  viewer->sendReply();
  w.settle();
  const auto sent = w.requests("sendMessage");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["text"]["text"], "lovely");
  EXPECT_EQ(sent[0]["reply_to"]["@type"], "inputMessageReplyToStory");
  EXPECT_EQ(viewer->replyField()->text(), "");

  // From here on sending fails, so the text must be back in the field for another try.
  w.standIn().on("sendMessage").fail(400, "USER_PRIVACY_RESTRICTED");
  viewer->replyField()->setText("see you");
  viewer->sendReply();
  w.settle();
  EXPECT_EQ(viewer->replyField()->text(), "see you") << "the typed text is not lost";
}

TEST(StoryViewer, ControlsOfLaterScreensAppearOnlyWhenThereAndTheMenuMovesOnAfterADelete) {
  int menus = 0;
  // The actions below refer to these locals. They are declared before the window, so they outlive
  // it and anything it may still run while it closes.
  std::vector<std::int64_t> areas;
  StoryViewerActions actions;
  // Returning true makes the viewer treat the story as gone and move on, here from 1 to 2.
  actions.menu = [&menus](QWidget*, std::shared_ptr<TelegramAccount>, StoryPtr) -> QCoro::Task<bool> {
    ++menus;
    co_return true;
  };
  actions.openArea = [&areas](QWidget*, std::shared_ptr<const td_api::StoryAreaType> area) {
    // Notes 1 for a real area and 0 for a null one; the test then checks how many calls came.
    areas.push_back(area ? 1 : 0);
  };
  Window w({.actions = actions});
  StoryViewer* viewer = w.open(w.indexOf(Window::kAnn));
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->menuButton()->isVisibleTo(viewer));
  viewer->openChip(1);
  w.settle();
  EXPECT_EQ(areas.size(), 1u);
  EXPECT_FALSE(viewer->progressRunning()) << "paused while the search is open";
  viewer->menuButton()->click();
  w.settle();
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(viewer->currentStoryId(), 2) << "a deleted story: on to the next";
  EXPECT_FALSE(viewer->liveButton()->isVisibleTo(viewer));
}

TEST(StoryViewer, LiveAndUnsupportedStories) {
  Window w;
  StoryViewer* viewer = w.open(w.indexOf(Window::kBob));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->contentKind(), "live");
  EXPECT_FALSE(viewer->liveButton()->isVisibleTo(viewer)) << "no live screen yet: no join button";
  // The count runs for a live story as well, so it does not hold the viewer the way a failed story
  // does.
  EXPECT_TRUE(viewer->progressRunning());
  viewer->next();
  w.settle();
  EXPECT_EQ(viewer->contentKind(), "unsupported");
}

// ---- pictures ------------------------------------------------------------------------------

TEST(StoryViewerPictures, Render) {
  // `steps` counts next() calls from the story the viewer opens on. Ann opens on 1 each time, so
  // one step reaches the video, 2, and two steps reach 3. `openVideo` takes the player past the
  // spinner.
  struct Shot {
    const char* what;
    std::int64_t chat;
    int steps;
    bool openVideo;
  };
  const std::vector<Shot> shots = {{"photo_chips", Window::kAnn, 0, false}, {"video_loading", Window::kAnn, 1, false},
                                   {"video", Window::kAnn, 1, true},        {"caption", Window::kAnn, 2, false},
                                   {"live", Window::kBob, 0, false},        {"unsupported", Window::kBob, 1, false},
                                   {"own_views", Window::kMe, 0, false},    {"error", Window::kDan, 0, false}};
  StoryViewerActions actions;
  // These actions do nothing, but they have to be set: without one its control is hidden or
  // disabled, and the pictures would lack the menu button or show dead chips.
  actions.menu = [](QWidget*, std::shared_ptr<TelegramAccount>, StoryPtr) -> QCoro::Task<bool> { co_return false; };
  actions.openArea = [](QWidget*, std::shared_ptr<const td_api::StoryAreaType>) {};
  actions.joinLive = [](QWidget*, std::int64_t, std::int32_t) {};
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 520), QSize(1200, 800)}) {
        Window w({.language = language, .dark = dark, .size = size, .actions = actions});
        for (const Shot& shot : shots) {
          StoryViewer* viewer = w.open(w.indexOf(shot.chat));
          ASSERT_NE(viewer, nullptr);
          for (int i = 0; i < shot.steps; ++i) viewer->next();
          w.settle();
          // This step is the whole difference between "video_loading" and "video", which are the
          // same story. The player is opened before it gets a frame, and the plain colour stands
          // for the moving picture.
          if (shot.openVideo && w.lastPlayer() != nullptr) {
            QImage frame(720, 1280, QImage::Format_RGB32);
            frame.fill(QColor(40, 90, 140));
            w.lastPlayer()->open(14'500, {720, 1280});
            w.lastPlayer()->showFrame(frame);
            w.settle();
          }
          const QImage image =
              renderPng(w.window.get(), size, pictureName("story_viewer", shot.what, language, dark, size));
          EXPECT_FALSE(image.isNull());
          // One window serves the eight shots, so each viewer is closed and settled before the
          // next is opened.
          viewer->closeViewer();
          w.settle();
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
