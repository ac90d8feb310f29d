/*
 * Checks the screen of a live story: its star reactions, its streamer and donors, the choice of
 * sender and the row that leads to the running call. Stars are sent at once as pending and stay so
 * until a commit, which follows five seconds after the last tap or when the screen is left, unless
 * an undo removes them first. The tests move the window's clock by hand and count the requests to
 * pin down that order. A shared fixture holds the window, the call service and the default
 * answers. The call row depends on which session the call service holds as current.
 */
#include "app/features/stories/live_story_screen.h"
#include "app/routes/calls.h"
#include "app/state/calls/call_service.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;

// The call every live story here is opened with. A session with this id counts as the story's own
// call; one with another id does not.
constexpr std::int64_t kCall = 77;

Json userSender(std::int64_t id) { return Json{{"@type", "messageSenderUser"}, {"user_id", id}}; }

// Sets up one window with default answers for whatever the screen asks. Build it, add special
// answers or a current call, and then call `open`, because opening already sends the first
// requests.
struct Live {
  Window w;
  std::shared_ptr<calls::CallService> calls = std::make_shared<calls::CallService>();
  // Does not own the screen. It turns null once the screen is destroyed, so a test can ask whether
  // the screen is still there after a change of page.
  QPointer<LiveStoryScreen> screen;

  using CallScreen = std::function<QWidget*(const RouteRequest<routes::calls::VideoChat>&)>;

  // `callScreen`: the call's own screen, which the calls area registers at start-up.
  explicit Live(
      StoriesWindowOptions options = {.pushStories = false},
      CallScreen callScreen = [](const RouteRequest<routes::calls::VideoChat>&) -> QWidget* { return new QWidget; })
      : w(withCallScreen(std::move(options), std::move(callScreen))) {
    // The streamer is Bob whatever chat the screen is opened for, which lets a test tell the
    // streamer's row from the title.
    w.standIn()
        .on("getLiveStoryStreamer")
        .answer(Json{{"@type", "groupCallParticipant"}, {"participant_id", userSender(Window::kBob)}, {"order", "1"}});
    // The total equals the two donors together, 1000 + 250. The second donor has no sender, so the
    // row cannot take a name from a chat or user.
    w.standIn()
        .on("getLiveStoryTopDonors")
        .answer(Json{
            {"@type", "liveStoryDonors"},
            {"total_star_count", 1250},
            {"top_donors",
             Json::array({Json{{"@type", "paidReactor"}, {"sender_id", userSender(Window::kAnn)}, {"star_count", 1000}},
                          Json{{"@type", "paidReactor"},
                               {"sender_id", nullptr},
                               {"star_count", 250},
                               {"is_anonymous", true}}})}});
    // Plain success for the requests that change something. A test may add its own answer for one
    // of them afterwards, and that later one is used instead.
    for (const char* ok : {"addPendingLiveStoryReaction", "commitPendingLiveStoryReactions",
                           "removePendingLiveStoryReactions", "setLiveStoryMessageSender"}) {
      w.standIn().on(ok).answer(si::ok());
    }
  }
  // Pushes the screen and lets its first requests finish. Streamer, donors and call row can be
  // checked as soon as this returns.
  LiveStoryScreen* open(std::int64_t chatId = Window::kBob) {
    screen = new LiveStoryScreen(*w.container, kCall, chatId, calls);
    spawn(w.navigator->push(screen.data()), "live story");
    w.settle();
    return screen.data();
  }
  // Static because it runs while `w` is still being built: the call's route has to be among the
  // options before the window is made.
  static StoriesWindowOptions withCallScreen(StoriesWindowOptions options, CallScreen callScreen) {
    options.routes.push_back(overrideRoute<routes::calls::VideoChat>(std::move(callScreen)));
    return options;
  }
  // Finds the chip by its object name, so `tap(10)` presses "chip10". The function returns nothing
  // because the fatal assertion inside requires that.
  void tap(int stars) { ASSERT_TRUE(w.tap(QStringLiteral("chip%1").arg(stars))); }
  void leave() {
    w.dismiss();
    w.settle();
  }
  // Makes a session directly, without joining over the network. The id is the part the tests vary.
  std::shared_ptr<calls::GroupCallSession> session(std::int64_t callId) {
    auto call = std::make_shared<td_api::GroupCall>();
    call->id = callId;
    return std::make_shared<calls::GroupCallSession>(*w.account, Window::kBob, call, calls::CallMedia{});
  }
};

// Each tap starts the five seconds anew. With taps at 0, 2000 and 4000 ms the commit is due at
// 9000 ms.
TEST(LiveStoryScreen, TapsWithinFiveSecondsAreCommittedOnceAfterTheLast) {
  Live live;
  LiveStoryScreen* screen = live.open();
  for (int i = 0; i < 3; ++i) {
    live.tap(10);
    // No time passes after the third tap, so the waiting below is measured from that tap.
    if (i < 2) live.w.advance(2000);
  }
  EXPECT_EQ(screen->pendingStars(), 30);
  ASSERT_TRUE(screen->undoChip()->isVisible());
  EXPECT_EQ(screen->undoChip()->text(), stringsOf(screen).t(u"undo") + " (30)");
  // One millisecond short of the limit nothing may be sent, and the next one sends the commit. A
  // timer counting from the first tap would already have fired 1000 ms after the last.
  live.w.advance(4999);
  EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 0);
  live.w.advance(1);
  EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 1);
  EXPECT_EQ(screen->pendingStars(), 0);
  EXPECT_FALSE(screen->undoChip()->isVisible());
  // Once on opening and once more after the commit, since the new stars may change the ranking.
  EXPECT_EQ(live.w.sent("getLiveStoryTopDonors"), 2) << "reloaded after the commit";
  // Each tap is sent on its own with its own count. The sum of 30 exists in the screen's pending
  // total and not in one request.
  const auto added = live.w.requests("addPendingLiveStoryReaction");
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0]["star_count"], 10);
  EXPECT_EQ(added[0]["group_call_id"], kCall);
}

// Undo works on the whole pending sum, not on the last tap. The total falls to zero only if the
// server accepts the removal.
TEST(LiveStoryScreen, UndoTakesThePendingStarsBackUnlessTheRemovalFails) {
  for (const bool fails : {false, true}) {
    Live live;
    // Added after the fixture's success answer and before the screen opens, so the removal in this
    // round fails.
    if (fails) live.w.standIn().on("removePendingLiveStoryReactions").fail(400, "REACTION_INVALID");
    LiveStoryScreen* screen = live.open();
    live.tap(10);
    live.tap(50);
    ASSERT_EQ(screen->pendingStars(), 60);
    ASSERT_TRUE(live.w.tap(QStringLiteral("undo")));
    // A single removal covers both taps, 10 + 50 = 60.
    EXPECT_EQ(live.w.sent("removePendingLiveStoryReactions"), 1);
    EXPECT_EQ(screen->pendingStars(), fails ? 60 : 0) << "a failed removal leaves the stars pending";
    EXPECT_EQ(screen->undoChip()->isVisible(), fails);
    // Runs out the timer. After a successful undo there is nothing left to commit; after a failed
    // one the 60 stars are still pending and must be committed as usual.
    live.w.advance(5000);
    EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), fails ? 1 : 0);
  }
}

// Leaving early must not lose stars. The first part leaves with an accepted reaction, the second
// while the request to add it is still unanswered.
TEST(LiveStoryScreen, LeavingCommitsWhatWasAddedAlsoWhenItIsStillOnItsWay) {
  {
    Live live;
    live.open();
    live.tap(100);
    live.w.advance(2000);
    live.leave();
    EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 1) << "at once, not dropped";
    // Well past the five seconds that began with the tap, so a timer that survived the screen
    // would show up as a second commit.
    live.w.advance(10000);
    EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 1) << "the timer went with the screen";
  }
  {
    Live live;
    // Keeps the add request open while the screen is closed. The commit has to wait for its
    // answer, because until then there is nothing on the server to commit.
    live.w.standIn().on("addPendingLiveStoryReaction").hold().once();
    live.open();
    live.tap(10);
    const auto held = live.w.standIn().lastRequest("addPendingLiveStoryReaction");
    ASSERT_TRUE(held.has_value());
    live.leave();
    EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 0) << "nothing accepted yet";
    // The screen has been left by now, so the work that follows the answer must not depend on it.
    live.w.standIn().reply(*held, si::ok());
    live.w.settle();
    EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 1) << "once the add was accepted";
  }
}

// A running call is not enough for the row to show; its id must match the one the screen was
// opened with. Call 12 stands for a video chat that has nothing to do with this story.
TEST(LiveStoryScreen, TheCallRowLeadsOnlyToThisLiveStorysCall) {
  struct Case {
    const char* name;
    std::int64_t current;  // 0: none
    bool shown;
  };
  for (const Case& c :
       std::vector<Case>{{"none", 0, false}, {"this call", kCall, true}, {"another video chat", 12, false}}) {
    Live live;
    std::shared_ptr<calls::GroupCallSession> session;
    if (c.current != 0) {
      // Made current before the screen opens, so the row has to be right from the start and not
      // only after a later change.
      session = live.session(c.current);
      live.calls->currentGroupCall().set(session);
    }
    LiveStoryScreen* screen = live.open();
    EXPECT_EQ(screen->openCallRow()->isVisible(), c.shown) << c.name;
    // Clears the call while the screen is open, which checks that the row follows the service. In
    // the cases where it was hidden it must simply stay hidden.
    live.calls->currentGroupCall().set(nullptr);
    live.w.settle();
    EXPECT_FALSE(screen->openCallRow()->isVisible()) << c.name << ": gone with the call";
  }
}

TEST(LiveStoryScreen, TheCallRowHandsThisSessionToTheCallsScreen) {
  // Declared before the fixture because the route's callback keeps a reference to it and therefore
  // must not outlive it.
  std::vector<std::shared_ptr<calls::GroupCallSession>> handed;
  Live live({.pushStories = false}, [&handed](const RouteRequest<routes::calls::VideoChat>& request) -> QWidget* {
    handed.push_back(request.route.session);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("videoChatPage"));
    return page;
  });
  const std::shared_ptr<calls::GroupCallSession> session = live.session(kCall);
  live.calls->currentGroupCall().set(session);
  LiveStoryScreen* screen = live.open();
  live.tap(10);
  ASSERT_TRUE(screen->openCallRow()->isVisible());
  ASSERT_TRUE(live.w.tap(QStringLiteral("live_open_call")));
  ASSERT_EQ(handed.size(), 1u);
  // Compares pointers, so a second session with the same call id would not pass.
  EXPECT_EQ(handed[0], session) << "the joined session itself, not a new join";
  ASSERT_NE(live.w.navigator->top(), nullptr);
  EXPECT_EQ(live.w.navigator->top()->objectName(), "videoChatPage");
  EXPECT_EQ(live.w.sent("joinGroupCall"), 0);
  // The live story stays under the call's screen: its stars are not committed by the way there.
  ASSERT_FALSE(live.screen.isNull());
  EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 0);
  EXPECT_EQ(screen->pendingStars(), 10);
  // Five seconds after the tap of 10 stars. Being covered by another page is not the same as
  // leaving, so the commit comes from the timer.
  live.w.advance(5000);
  EXPECT_EQ(live.w.sent("commitPendingLiveStoryReactions"), 1) << "the timer still runs under the call's screen";
}

TEST(LiveStoryScreen, StreamerDonorsAndTitle) {
  Live live;
  // A chat the account does not know, so there is no title to show and the screen falls back to
  // the general one.
  LiveStoryScreen* screen = live.open(-100'999);
  EXPECT_EQ(screen->title(), stringsOf(screen).t(u"live_story")) << "an uncached chat";
  auto* streamer = live.w.shown<SettingsRow>(QStringLiteral("streamer"));
  ASSERT_NE(streamer, nullptr);
  EXPECT_EQ(streamer->title(), "Bob");
  auto* header = live.w.shown<QLabel>(QStringLiteral("donorsHeader"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->text(), stringsOf(screen).t(u"live_top_donors") + " · ⭐ 1250");
  std::vector<std::pair<QString, QString>> donors;
  // Collects the donor rows in order as pairs of name and stars, so the order, the fallback for
  // the anonymous donor and the amounts are compared at once.
  for (auto* row : widgetsOfType<SettingsRow>(screen, QStringLiteral("donor"))) {
    donors.emplace_back(row->title(), row->trailingText());
  }
  EXPECT_EQ(donors, (std::vector<std::pair<QString, QString>>{{"Ann", "⭐ 1000"},
                                                              {stringsOf(screen).t(u"anonymous"), "⭐ 250"}}));
  // A second fixture with a known chat. Its title is the chat's full one, while Ann's donor row
  // above shows just the first name.
  Live cached;
  EXPECT_EQ(cached.open(Window::kAnn)->title(), "Ann Karimova");
}

// Offers the user and Ann's chat, and expects the request to carry the sender that was picked, as
// a chat and not as a user.
TEST(LiveStoryScreen, TheSenderChoiceSetsTheChosenSender) {
  Live live;
  live.w.standIn()
      .on("getLiveStoryAvailableMessageSenders")
      .answer(Json{
          {"@type", "chatMessageSenders"},
          {"senders",
           Json::array(
               {Json{{"@type", "chatMessageSender"}, {"sender", userSender(Window::kMe)}, {"needs_premium", false}},
                Json{{"@type", "chatMessageSender"},
                     {"sender", {{"@type", "messageSenderChat"}, {"chat_id", Window::kAnn}}},
                     {"needs_premium", true}}})}});
  live.open();
  ASSERT_TRUE(live.w.tap(QStringLiteral("live_send_as")));
  // The number is the position in the answer's list, counted from zero, so 1 is Ann's chat.
  ASSERT_TRUE(live.w.tap(QStringLiteral("liveSender:1")));
  const auto sent = live.w.requests("setLiveStoryMessageSender");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["message_sender_id"]["chat_id"], Window::kAnn);
}

// The live story screen with its streamer, donors, chips, the undo chip and the call row.
TEST(LiveStoryPictures, Render) {
  // Draws each combination of language, theme and size before and after tapping, and measures the
  // chips in the second state, when the undo chip takes up room as well.
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 720), QSize(1200, 800)}) {
        Live live({.language = language, .dark = dark, .size = size, .pushStories = false});
        // The session is current before the screen opens so that the call row is part of the
        // pictures.
        const std::shared_ptr<calls::GroupCallSession> session = live.session(kCall);
        live.calls->currentGroupCall().set(session);
        LiveStoryScreen* screen = live.open(Window::kAnn);
        // Made before it joined the window, the page still speaks the window's language.
        auto* sendAs = live.w.shown<SettingsRow>(QStringLiteral("live_send_as"));
        ASSERT_NE(sendAs, nullptr);
        EXPECT_EQ(sendAs->title(), stringsOf(live.w.window.get()).t(u"live_send_as")) << language;
        auto* streamer = live.w.shown<SettingsRow>(QStringLiteral("streamer"));
        ASSERT_NE(streamer, nullptr);
        EXPECT_EQ(streamer->subtitle(), stringsOf(live.w.window.get()).t(u"live_streaming")) << language;
        const QString before = pictureName("live_story", "screen", language, dark, size);
        EXPECT_FALSE(renderPng(live.w.window.get(), size, before).isNull());
        // Leaves 150 stars pending, which brings up the undo chip. The clock is not moved, so no
        // commit takes it away before the picture.
        live.tap(100);
        live.tap(50);
        ASSERT_TRUE(screen->undoChip()->isVisible());
        renderPng(live.w.window.get(), size, pictureName("live_story", "pending", language, dark, size));
        // Every chip lies inside the screen: they wrap at a narrow width instead of running out.
        for (const QString& chip : {QStringLiteral("chip1"), QStringLiteral("chip10"), QStringLiteral("chip50"),
                                    QStringLiteral("chip100"), QStringLiteral("undo")}) {
          auto* button = live.w.shown<QAbstractButton>(chip);
          ASSERT_NE(button, nullptr) << chip.toStdString();
          // The chip's position is relative to its parent, so it is mapped into the screen before
          // its right edge is compared with the screen's width.
          const QRect inScreen(button->mapTo(screen, QPoint(0, 0)), button->size());
          EXPECT_LE(inScreen.right(), screen->width()) << chip.toStdString() << " " << language;
          // A button narrower than its size hint would lie inside the screen and still cut off its
          // text, which the check above cannot notice. Label lengths differ between languages,
          // hence the test in each.
          EXPECT_GE(button->width(), button->sizeHint().width()) << chip.toStdString() << " clipped";
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
