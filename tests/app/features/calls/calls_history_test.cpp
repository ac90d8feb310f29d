#include "app/features/calls/calls_destinations.h"
#include "app/features/calls/calls_screen.h"
#include "app/features/chat/pull_to_refresh.h"
#include "app/features/home/home_drawer.h"
#include "app/routes/calls.h"
#include "app/state/session/session_scope.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/widget_search.h"
#include "calls_fixture.h"
#include "tdlib_ex/td_api.h"

#include <QListView>
#include <QToolButton>

namespace norvel::testing {
namespace {

using namespace calls_fixture;

struct CallsWindow : ScreenWindow {
  explicit CallsWindow(std::function<void(si::TdStandIn&)> script = {})
      : ScreenWindow(
            {.account = calls_fixture::account(), .destinations = addCallDestinations, .script = std::move(script)}) {}

  CallsScreen* openCalls() { return open<CallsScreen>(routes::calls::List{}); }
  // Reads the ids from the model and not from painted rows, so rows scrolled out of view count too
  // and the order is that of the list.
  std::vector<std::int64_t> shownIds(const CallsScreen& screen) const {
    std::vector<std::int64_t> ids;
    for (const CallRow& row : screen.model()->rows()) ids.push_back(row.message->id);
    return ids;
  }
};

TEST(CallEntry, ReadsTheCallAndTheChat) {
  CallsWindow w;
  struct Case {
    const char* name;
    Call call;
    bool missed;
    QString title;
    std::int64_t userId;
  };
  // A call counts as missed only when it came in and was missed or declined; the same two reasons
  // on an outgoing call do not count. The user id is 0 when there is no single other party to
  // call, as in a group, and also when the chat is not known to the account. An unknown chat still
  // makes a row, with an empty title.
  const Case cases[] = {
      {"incoming missed", {.reason = "callDiscardReasonMissed"}, true, QStringLiteral("Dilnoza Karimova"), kDilnoza},
      {"incoming declined",
       {.reason = "callDiscardReasonDeclined"},
       true,
       QStringLiteral("Dilnoza Karimova"),
       kDilnoza},
      {"incoming hung up",
       {.reason = "callDiscardReasonHungUp", .duration = 30},
       false,
       QStringLiteral("Dilnoza Karimova"),
       kDilnoza},
      {"outgoing declined",
       {.outgoing = true, .reason = "callDiscardReasonDeclined"},
       false,
       QStringLiteral("Dilnoza Karimova"),
       kDilnoza},
      {"outgoing missed",
       {.outgoing = true, .reason = "callDiscardReasonMissed"},
       false,
       QStringLiteral("Dilnoza Karimova"),
       kDilnoza},
      {"group chat", {.chatId = kGroup}, false, QStringLiteral("Oila"), 0},
      {"chat not cached", {.chatId = 999}, false, QString(), 0},
  };
  const Strings strings(QStringLiteral("en"));
  for (const Case& c : cases) {
    const auto entry = callEntryOf(*decoded(callMessage(c.call)), *w.account, strings, w.td.clock);
    // The assertion comes before the reads below because the entry may be empty, and the case name
    // tells which row of the table broke.
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(entry->missed, c.missed) << c.name;
    EXPECT_EQ(entry->title, c.title) << c.name;
    EXPECT_EQ(entry->userId, c.userId) << c.name;
    EXPECT_EQ(entry->outgoing, c.call.outgoing) << c.name;
  }
}

TEST(CallEntry, TheDurationFollowsTheTimeOnlyWhenTheCallLasted) {
  CallsWindow w;
  const Strings strings(QStringLiteral("en"));
  // The three messages differ only in duration, so their lines share the same time text and the
  // first can serve as the start of the other two.
  const auto still = callEntryOf(*decoded(callMessage({.duration = 0})), *w.account, strings, w.td.clock);
  const auto lasted = callEntryOf(*decoded(callMessage({.duration = 75})), *w.account, strings, w.td.clock);
  const auto hour = callEntryOf(*decoded(callMessage({.duration = 3725})), *w.account, strings, w.td.clock);
  ASSERT_TRUE(still && lasted && hour);
  EXPECT_FALSE(still->line.isEmpty());
  EXPECT_FALSE(still->line.contains(QStringLiteral(" · ")));
  // 75 seconds are 1 minute and 15 seconds, so "1:15" with no hour part. 3725 seconds are 3600 + 2
  // * 60 + 5, so "1:02:05": the minutes get a leading zero only behind an hour.
  EXPECT_EQ(lasted->line, still->line + QStringLiteral(" · 1:15"));
  EXPECT_EQ(hour->line, still->line + QStringLiteral(" · 1:02:05"));
}

// An empty result is how callEntryOf turns a message away. A conference message is turned away as
// well as plain text, although it is about a call.
TEST(CallEntry, AMessageThatIsNoCallMakesNoRow) {
  CallsWindow w;
  const Json text = si::message({.id = 3, .chatId = kDilnoza, .text = "salom"});
  EXPECT_FALSE(callEntryOf(*decoded(text), *w.account, Strings(QStringLiteral("en")), w.td.clock));
  EXPECT_FALSE(callEntryOf(*decoded(conferenceMessage({})), *w.account, Strings(QStringLiteral("en")), w.td.clock));
}

TEST(CallsScreen, TheDrawerEntryOpensTheHistoryOfAllCalls) {
  CallsWindow w([](si::TdStandIn& standIn) {
    // The text message with id 2 sits between two calls on purpose: the screen has to drop it and
    // keep the order of the rest, which leaves 3 and 1.
    standIn.on("searchCallMessages")
        .answer(foundMessages({callMessage({.id = 3, .duration = 75}),
                               si::message({.id = 2, .chatId = kSergey, .text = "salom"}),
                               callMessage({.id = 1, .chatId = kSergey, .outgoing = true})}));
  });
  CallsScreen* screen = w.openCalls();
  ASSERT_NE(screen, nullptr);
  const Json sent = w.last("searchCallMessages");
  EXPECT_EQ(sent["only_missed"], false);
  EXPECT_EQ(sent["limit"], 100);
  EXPECT_EQ(sent["offset"], "");
  EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));
  EXPECT_EQ(w.shownIds(*screen), (std::vector<std::int64_t>{3, 1}));
}

TEST(CallsScreen, TheMissedSegmentAsksForMissedCallsOnly) {
  // This answer has no limit on its uses, so it serves both the load on opening and the one after
  // the tap.
  CallsWindow w([](si::TdStandIn& standIn) { standIn.on("searchCallMessages").answer(foundMessages({})); });
  CallsScreen* screen = w.openCalls();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
  w.tap(widgetOfType<CallsSegment>(screen, QStringLiteral("calls_missed")));
  EXPECT_TRUE(screen->onlyMissed());
  // One request comes from opening the screen and one from the change of segment.
  EXPECT_EQ(w.sent("searchCallMessages"), 2u);
  EXPECT_EQ(w.last("searchCallMessages")["only_missed"], true);
  // Choosing the segment already chosen loads nothing.
  w.tap(widgetOfType<CallsSegment>(screen, QStringLiteral("calls_missed")));
  EXPECT_EQ(w.sent("searchCallMessages"), 2u);
}

TEST(CallsScreen, OnlyTheNewestLoadFillsTheList) {
  // The answer of the first segment comes before, or after, the answer of the second.
  for (const bool olderFirst : {true, false}) {
    // Holding the answers keeps both loads open at once, so the test decides which one ends first.
    CallsWindow w([](si::TdStandIn& standIn) { standIn.on("searchCallMessages").hold(); });
    CallsScreen* screen = w.openCalls();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->bodyState(), QStringLiteral("loading"));
    w.tap(widgetOfType<CallsSegment>(screen, QStringLiteral("calls_missed")));
    // The requests are in the order they were sent: held[0] is the load of all calls from the
    // opening, held[1] the load of missed calls from the tap.
    const auto held = ScreenWindow::standIn().requests(0, "searchCallMessages");
    ASSERT_EQ(held.size(), 2u);
    const Json all = foundMessages({callMessage({.id = 7, .duration = 20})});
    const Json missed = foundMessages({callMessage({.id = 8, .reason = "callDiscardReasonMissed"})});
    if (olderFirst) {
      ScreenWindow::standIn().reply(held[0], all);
      w.settle();
      // The answer to the older load must change nothing, not even end the loading state, because
      // the load that counts is still open.
      EXPECT_EQ(screen->bodyState(), QStringLiteral("loading")) << "older first";
      ScreenWindow::standIn().reply(held[1], missed);
    } else {
      ScreenWindow::standIn().reply(held[1], missed);
      w.settle();
      // The list already shows call 8 here. If the late answer were taken, call 7 would appear
      // under the segment for missed calls.
      ScreenWindow::standIn().reply(held[0], all);
    }
    w.settle();
    EXPECT_EQ(w.shownIds(*screen), (std::vector<std::int64_t>{8})) << (olderFirst ? "older first" : "older last");
  }
}

TEST(CallsScreen, AFailedRefreshKeepsTheRowsAndSaysWhy) {
  CallsWindow w([](si::TdStandIn& standIn) {
    // The rule added last is used first, and once() uses it up. The opening therefore gets the two
    // calls, and the refresh falls back to the failure.
    standIn.on("searchCallMessages").fail(400, "CALLS_UNAVAILABLE");
    standIn.on("searchCallMessages").answer(foundMessages({callMessage({.id = 4}), callMessage({.id = 3})})).once();
  });
  CallsScreen* screen = w.openCalls();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(w.shownIds(*screen), (std::vector<std::int64_t>{4, 3}));
  screen->pull()->trigger();
  w.settle();
  EXPECT_EQ(w.sent("searchCallMessages"), 2u);
  EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));
  EXPECT_EQ(w.shownIds(*screen), (std::vector<std::int64_t>{4, 3}));
  EXPECT_FALSE(w.toast().isEmpty());
}

// With no earlier rows to keep, a failed load ends in the empty state instead of staying at
// loading, and the toast carries the failure.
TEST(CallsScreen, AFirstLoadThatFailsShowsNothingHere) {
  CallsWindow w([](si::TdStandIn& standIn) { standIn.on("searchCallMessages").fail(400, "CALLS_UNAVAILABLE"); });
  CallsScreen* screen = w.openCalls();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(CallsScreen, ClearingAsksFirstAndReloads) {
  for (const bool confirmed : {true, false}) {
    CallsWindow w([](si::TdStandIn& standIn) {
      // The one-time answer below goes to the opening, so the list starts with call 4. A reload
      // after clearing then gets this empty answer, as if the calls were gone.
      standIn.on("searchCallMessages").answer(foundMessages({}));
      standIn.on("searchCallMessages").answer(foundMessages({callMessage({.id = 4})})).once();
      standIn.on("deleteAllCallMessages").answer(si::ok());
    });
    CallsScreen* screen = w.openCalls();
    ASSERT_NE(screen, nullptr);
    w.tap(screen->findChild<QToolButton*>(QStringLiteral("calls_clear")));
    // The dialog has to be open before anything is deleted; the counts further down show that
    // declining it sends neither a delete nor a reload.
    ASSERT_NE(w.topModal(), nullptr);
    EXPECT_TRUE(w.dialogText().contains(ScreenWindow::t(u"calls_clear_hint")));
    w.answerDialog(confirmed);
    if (confirmed) {
      ASSERT_EQ(w.sent("deleteAllCallMessages"), 1u);
      // Without revoke TDLib deletes the calls for this account only and leaves them with the
      // other people.
      EXPECT_EQ(w.last("deleteAllCallMessages")["revoke"], false);
      EXPECT_EQ(w.sent("searchCallMessages"), 2u);
      EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
    } else {
      EXPECT_EQ(w.sent("deleteAllCallMessages"), 0u);
      EXPECT_EQ(w.sent("searchCallMessages"), 1u);
      EXPECT_EQ(w.shownIds(*screen), (std::vector<std::int64_t>{4}));
    }
  }
}

TEST(CallsScreen, AFailedClearStillReloads) {
  CallsWindow w([](si::TdStandIn& standIn) {
    // This answer is not limited to one use, so the reload finds call 4 again, as it would after a
    // refused delete.
    standIn.on("searchCallMessages").answer(foundMessages({callMessage({.id = 4})}));
    standIn.on("deleteAllCallMessages").fail(400, "FLOOD_WAIT_5");
  });
  CallsScreen* screen = w.openCalls();
  ASSERT_NE(screen, nullptr);
  // clear() waits at its dialog, so run() gives control back here and the next line can answer it.
  w.run(screen->clear());
  w.answerDialog(true);
  // The second search shows that the reload does not depend on the delete having worked.
  EXPECT_EQ(w.sent("searchCallMessages"), 2u);
  EXPECT_EQ(w.shownIds(*screen), (std::vector<std::int64_t>{4}));
  EXPECT_FALSE(w.toast().isEmpty());
}

// Records the calls started instead of asking TDLib for them.
struct RecordingCalls final : norvel::CallService {
  // Holds the user id and whether video was asked for, in the order the calls were started.
  std::vector<std::pair<std::int64_t, bool>> started;
  QCoro::Task<void> startCall(std::int64_t userId, bool video) override {
    started.emplace_back(userId, video);
    // Makes the function a coroutine that ends at once, so the caller's wait is over without any
    // call being set up.
    co_return;
  }
};

// One answer serves every user asked about. Both call flags are true, so it stands in the way of
// neither a voice nor a video call.
Json fullInfo() {
  return {{"@type", "userFullInfo"},
          {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
          {"can_be_called", true},
          {"supports_video_calls", true}};
}

TEST(CallsScreen, TheCallButtonCallsThePersonBackWithTheSameKindOfCall) {
  // The test keeps its own shared pointer to the recorder, so it can read the started calls after
  // the services have been handed to the window.
  auto calls = std::make_shared<RecordingCalls>();
  auto services = std::make_shared<SessionServices>();
  services->calls = calls;
  // Uses the base window directly because CallsWindow takes only a script and has no way to pass
  // provider overrides.
  ScreenWindow w({.account = calls_fixture::account(),
                  .destinations = addCallDestinations,
                  .script =
                      [](si::TdStandIn& standIn) {
                        standIn.on("searchCallMessages")
                            .answer(foundMessages({callMessage({.id = 5, .chatId = kSergey, .video = true}),
                                                   callMessage({.id = 4, .chatId = kGroup}),
                                                   callMessage({.id = 3, .chatId = kDilnoza, .outgoing = true})}));
                        standIn.on("getUserFullInfo").answer(fullInfo());
                      },
                  .provide =
                      [services](ScreenWindow&, std::vector<Override>& overrides) {
                        overrides.push_back(sessionServicesProvider.overrideWithValue(services));
                      }});
  auto* screen = w.open<CallsScreen>(routes::calls::List{});
  ASSERT_NE(screen, nullptr);
  QListView* list = screen->list();
  // visualRect gives the row in viewport coordinates and buttonRect works from that, so the tap
  // must go to the viewport and not to the list.
  const auto tapButton = [&](int row) {
    const QRect rect = list->visualRect(screen->model()->index(row));
    w.tap(list->viewport(), CallRowDelegate::buttonRect(rect).center());
  };
  tapButton(1);  // a group: no other party, no button
  EXPECT_EQ(w.sent("getUserFullInfo"), 0u);
  tapButton(0);
  tapButton(2);
  // Row 0 was a video call from Sergey and row 2 a voice call to Dilnoza. Each button repeats the
  // kind of call, and an outgoing call leads to the other person just as an incoming one does.
  EXPECT_EQ(calls->started, (std::vector<std::pair<std::int64_t, bool>>{{kSergey, true}, {kDilnoza, false}}));
}

}  // namespace
}  // namespace norvel::testing
