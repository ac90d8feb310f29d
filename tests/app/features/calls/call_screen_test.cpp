// The call page over real call sessions: two stand-in accounts, a call service each, the page
// opened by each side's session view, the media over the WebRTC engine on 127.0.0.1.

#include "app/core/calls/webrtc/video_renderer.h"
#include "call_window.h"

#include <gtest/gtest.h>

#include <chrono>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::kCallA;
using test::kCallB;
using test::kUserA;
using test::kUserB;

// The order matters as much as the words: the tests below reach the buttons by position, so
// controls()[1] is Video, controls()[2] is Mute and controls().back() is End. An outgoing call
// shows this same row while it still rings.
const std::vector<QString> kInCall{QStringLiteral("Speaker"), QStringLiteral("Video"), QStringLiteral("Mute"),
                                   QStringLiteral("End")};
// Decline comes first and Accept last, so front() refuses and back() answers on an incoming call.
const std::vector<QString> kRinging{QStringLiteral("Decline"), QStringLiteral("Accept")};

// Joins one call pair to a window per side. The windows are declared after the pair because they
// take its accounts, services and clock when built; members are destroyed in reverse order, so the
// windows also go before the services they show.
struct Sides {
  explicit Sides(CallPairOptions options = {}) : pair(options) {}
  CallPair pair;
  CallWindow a{pair.network.a, pair.serviceA, pair.network.accounts.clock};
  CallWindow b{pair.network.b, pair.serviceB, pair.network.accounts.clock};

  // Both windows and the scripted accounts run on this one manual clock, so timed steps move only
  // when a test advances it.
  ManualClock& clock() { return pair.network.accounts.clock; }
  void settle() {
    a.settle();
    b.settle();
  }
  // Spins the Qt event loop before testing the condition, since the pages change through events
  // and a condition that reads a page could otherwise stay false until the wait gives up.
  bool waitFor(const std::function<bool()>& done) {
    return pair.network.waitFor([&] {
      spinEvents(2);
      return done();
    });
  }
};

// Checks a ringing call from both ends, voice and video, before anyone answers. The expected rows
// are listed once and matched to the call that is really placed.
TEST(CallScreen, ARingingCallShowsItsSidesStatusAndControls) {
  struct Case {
    bool video;
    bool sideA;
    const char* status;
    std::vector<QString> controls;
    const char* name;
  };
  const std::vector<Case> cases{
      {false, true, "Ringing\u2026", kInCall, "Bob"},
      {false, false, "Incoming call", kRinging, "Ann"},
      {true, true, "Ringing\u2026", kInCall, "Bob"},
      {true, false, "Incoming video call", kRinging, "Ann"},
  };
  // One real call serves two rows: the voice round checks Ann's outgoing page and Bob's incoming
  // page, then the video round does the same with a new pair.
  for (const bool video : {false, true}) {
    Sides sides;
    ASSERT_TRUE(sides.pair.ring(video));
    sides.settle();
    for (const Case& item : cases) {
      if (item.video != video) continue;
      CallWindow& w = item.sideA ? sides.a : sides.b;
      const std::string what = std::string(item.sideA ? "outgoing " : "incoming ") + (video ? "video" : "voice");
      ASSERT_NE(w.page(), nullptr) << what;
      // The page must be the navigator's top route, not merely exist somewhere below it.
      EXPECT_EQ(w.navigator->top(), w.page()) << what;
      EXPECT_EQ(w.page()->statusText(), QString::fromUtf8(item.status)) << what;
      EXPECT_EQ(w.controlLabels(), item.controls) << what;
      EXPECT_EQ(w.page()->nameText(), QString::fromUtf8(item.name)) << what;
      EXPECT_TRUE(w.page()->showsAvatar()) << what;
      EXPECT_FALSE(w.page()->showsRemoteVideo()) << what;
      // No key before the call is accepted.
      EXPECT_FALSE(w.page()->emojiButton()->isVisible()) << what;
      // Only the incoming side ends its row with Accept, whose glyph tells a video call from a
      // voice call although the label stays the same.
      if (!item.sideA) {
        EXPECT_EQ(w.page()->controls().back()->glyph(), video ? CallGlyph::Camera : CallGlyph::Handset) << what;
      }
    }
  }
}

// Drives a ringing call to its end by pushing a final state to one side, then measures on the
// manual clock how long the page stays. A new pair is built per row, so no ended call leaks into
// the next.
TEST(CallScreen, AnEndedOrFailedCallShowsWhyWithoutControlsUntilTheServiceClosesIt) {
  struct Case {
    const char* what;
    bool sideA;  // whose call the state reaches
    Json state;
    const char* status;
    // How long the final status stays up: 1500 ms for the discarded rows, 3000 ms for the error
    // rows, whose text may take longer to read.
    std::chrono::milliseconds closesAfter;
  };
  const std::vector<Case> cases{
      {"missed", false, test::discarded("callDiscardReasonMissed"), "Missed call", 1500ms},
      {"declined", true, test::discarded("callDiscardReasonDeclined"), "Call declined", 1500ms},
      {"disconnected", true, test::discarded("callDiscardReasonDisconnected"), "Call failed", 1500ms},
      {"hung up", false, test::discarded("callDiscardReasonHungUp"), "Call ended", 1500ms},
      {"privacy", true, test::callError(403, "USER_PRIVACY_RESTRICTED"),
       "Bob's privacy settings don't allow you to call them", 3000ms},
      {"other failure", true, test::callError(500, "CALL_PROTOCOL_LAYER_INVALID"), "Call failed", 3000ms},
  };
  for (const Case& item : cases) {
    Sides sides;
    ASSERT_TRUE(sides.pair.ring());
    sides.settle();
    CallWindow& w = item.sideA ? sides.a : sides.b;
    const std::shared_ptr<CallService>& service = item.sideA ? sides.pair.serviceA : sides.pair.serviceB;
    // The state goes to one client only, with side() preparing it for that side; the window and
    // service picked above must therefore belong to the same side.
    test::CallNetwork::push(item.sideA ? sides.pair.network.clientA() : sides.pair.network.clientB(),
                            sides.pair.network.side(item.sideA, item.state));
    ASSERT_TRUE(sides.waitFor([&] { return service->current()->phase() == CallPhase::Ended; })) << item.what;
    w.settle();
    ASSERT_NE(w.page(), nullptr) << item.what;
    EXPECT_EQ(w.page()->statusText(), QString::fromUtf8(item.status)) << item.what;
    EXPECT_TRUE(w.controlLabels().empty()) << item.what;
    EXPECT_FALSE(w.ratingShown()) << item.what;
    // The page waits for the service, which closes the call after a while.
    sides.clock().advance(item.closesAfter - 1ms);
    w.settle();
    EXPECT_NE(w.page(), nullptr) << item.what;
    // The last millisecond decides. A missed call still has its page at 1499 ms and loses it at
    // 1500 ms; for the privacy error the same step is from 2999 to 3000 ms.
    sides.clock().advance(1ms);
    w.settle();
    EXPECT_EQ(w.page(), nullptr) << item.what;
    // Depth 0 means that only the home view is left, with no empty route where the page was.
    EXPECT_EQ(w.navigator->depth(), 0) << item.what;
  }
}

TEST(CallScreen, AConnectedCallCountsItsDurationShowsTheKeyAndFollowsBothParties) {
  Sides sides;
  ASSERT_TRUE(sides.pair.connect());
  sides.settle();
  CallScreen* page = sides.a.page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sides.a.controlLabels(), kInCall);
  EXPECT_EQ(sides.b.controlLabels(), kInCall);
  EXPECT_EQ(page->statusText(), QStringLiteral("0:00"));
  // The ticker alone moves the duration on, minutes and seconds below an hour.
  sides.clock().advance(1s);
  spinEvents();
  EXPECT_EQ(page->statusText(), QStringLiteral("0:01"));
  // The steps add up: 1 s and 74 s make 75 s, shown as 1:15.
  sides.clock().advance(74s);
  spinEvents();
  EXPECT_EQ(page->statusText(), QStringLiteral("1:15"));
  // 75 s and 3650 s make 3725 s, which is one hour, two minutes and five seconds, so the hours
  // appear and the minutes gain a leading zero.
  sides.clock().advance(3650s);
  spinEvents();
  EXPECT_EQ(page->statusText(), QStringLiteral("1:02:05"));
  // The jump of more than an hour on the manual clock must not have ended the call, as the steps
  // below need both sides active.
  ASSERT_TRUE(sides.pair.bothActive());

  // The key: the emojis as a button that shows and hides the hint.
  const auto& emojis = sides.pair.serviceA->current()->emojis();
  ASSERT_EQ(emojis.size(), 4u);
  EXPECT_TRUE(page->emojiButton()->isVisible());
  // The button's text is the session's four emojis in their order, joined by single spaces.
  EXPECT_EQ(page->emojiButton()->text(), QStringList(emojis.begin(), emojis.end()).join(u' '));
  EXPECT_TRUE(page->hintText().isEmpty());
  click(page->emojiButton());
  EXPECT_EQ(page->hintText(), QStringLiteral("If Bob sees the same emoji, this call is end-to-end encrypted."));
  click(page->emojiButton());
  EXPECT_TRUE(page->hintText().isEmpty());

  // Ann mutes: her button lights up, Bob is told.
  RoundButton* mute = page->controls()[2];
  // This is the third button of the in-call row, Mute. The pointer is read again after the click,
  // so the button has to change in place and not be replaced by a new one.
  EXPECT_FALSE(mute->highlighted());
  click(mute);
  EXPECT_TRUE(sides.pair.serviceA->current()->muted());
  EXPECT_TRUE(mute->highlighted());
  EXPECT_EQ(mute->glyph(), CallGlyph::MicOff);
  // Ann's own state changes at once, but Bob learns of it over the connection, so his page has to
  // be waited for.
  ASSERT_TRUE(sides.waitFor([&] { return !sides.b.page()->peerMutedText().isEmpty(); }));
  EXPECT_EQ(sides.b.page()->peerMutedText(), QStringLiteral("Ann's microphone is off"));
  // The notice is about the other party only: Ann's page says nothing of her own muting.
  EXPECT_TRUE(page->peerMutedText().isEmpty());

  // Bob turns his camera on: his own picture at the top right, and his video replaces the
  // gradient and the avatar on Ann's page.
  CallScreen* bobs = sides.b.page();
  EXPECT_FALSE(bobs->showsPreview());
  click(bobs->controls()[1]);
  ASSERT_TRUE(sides.waitFor([&] { return bobs->showsPreview() && page->showsRemoteVideo(); }));
  // In the 380 wide window the left edge is 380 - 16 - 110 = 254, which leaves a margin of 16 on
  // the right of the 110 by 160 preview.
  EXPECT_EQ(bobs->previewView()->geometry(), QRect(380 - 16 - 110, 56, 110, 160));
  EXPECT_TRUE(bobs->controls()[1]->highlighted());
  // Video flows one way here. Ann receives Bob's picture and loses the avatar, while Bob receives
  // none and keeps hers.
  EXPECT_FALSE(page->showsAvatar());
  EXPECT_TRUE(bobs->showsAvatar());
  // Waits for drawn frames, because showing the video view does not yet mean that a picture is in
  // it to be grabbed.
  ASSERT_TRUE(sides.waitFor([&] { return sides.pair.serviceA->current()->remoteRenderer()->framesShown() >= 3; }));
  // The picture is drawn where the gradient was.
  const QImage shot = sides.a.render(QStringLiteral("calls_test_remote_video"));
  // In a 380 by 520 window this samples the point (190, 312), in the middle and a little below the
  // centre.
  const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() * 3 / 5);
  const QColor gradient = CallColors::of(themeOf(page)).gradient(QRectF(page->rect())).stops().front().second;
  EXPECT_NE(middle, gradient);
}

TEST(CallScreen, EscapeAndBackAreRefusedUntilTheEndAndClosingThenClosesTheSession) {
  Sides sides;
  ASSERT_TRUE(sides.pair.ring());
  sides.settle();
  CallWindow& w = sides.a;
  ASSERT_NE(w.page(), nullptr);
  // A false return means the page refused to go; the settle after it gives a wrongly started pop
  // time to show.
  EXPECT_FALSE(w.navigator->maybePop());
  w.settle();
  EXPECT_NE(w.page(), nullptr);
  // Ann hangs up; TDLib asks for no rating, so the page stays on the final status.
  click(w.page()->controls().back());
  ASSERT_TRUE(sides.waitFor([&] { return sides.pair.serviceA->current()->phase() == CallPhase::Ended; }));
  sides.clock().advance(5s);
  w.settle();
  // Five seconds is past both closing delays checked above, 1.5 s and 3 s, so a call ended from
  // this side is not closed by the clock.
  ASSERT_NE(w.page(), nullptr);
  EXPECT_EQ(w.page()->statusText(), QStringLiteral("Call ended"));
  EXPECT_TRUE(w.controlLabels().empty());
  // The ended session is still held by the service while its page is open; the pop below is what
  // releases it.
  ASSERT_NE(sides.pair.serviceA->session(kCallA), nullptr);
  EXPECT_TRUE(w.navigator->maybePop());
  w.settle();
  EXPECT_EQ(w.page(), nullptr);
  EXPECT_EQ(w.navigator->depth(), 0);
  // Leaving the page must also close the call in the service, both under its id and as the current
  // one.
  EXPECT_EQ(sides.pair.serviceA->session(kCallA), nullptr);
  EXPECT_EQ(sides.pair.serviceA->current(), nullptr);
}

TEST(CallScreen, AcceptIsSentOnceWhileItRunsAndARefusalShowsTheErrorAndKeepsRinging) {
  Sides sides;
  stand_in::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The answer to Bob's acceptance waits for the test.
  standIn.handle("acceptCall", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
  // Set before the call rings, so that the first press of Accept already meets a request that gets
  // no answer.
  standIn.on("acceptCall").hold();
  ASSERT_TRUE(sides.pair.ring());
  sides.settle();
  CallScreen* page = sides.b.page();
  ASSERT_NE(page, nullptr);
  RoundButton* accept = page->controls().back();
  RoundButton* decline = page->controls().front();
  // Pressed directly and not through click(), which spins events after the press: both presses
  // land before the page can react, yet one request may be sent.
  accept->click();
  accept->click();
  sides.settle();
  EXPECT_EQ(sides.pair.sent(false, "acceptCall"), 1);
  // Decline is locked too, so the call cannot be refused while its acceptance is still under way.
  EXPECT_FALSE(accept->isEnabled());
  EXPECT_FALSE(decline->isEnabled());

  const auto held = standIn.lastRequest("acceptCall", sides.pair.network.clientB());
  ASSERT_TRUE(held.has_value());
  // Answers the held request with an error, which ends the wait and should bring up a snack while
  // the call keeps ringing.
  standIn.reply(*held, stand_in::error(400, "CALL_ALREADY_DECLINED"));
  sides.settle();
  EXPECT_FALSE(sides.b.snacks->currentText().isEmpty());
  EXPECT_EQ(page->statusText(), QStringLiteral("Incoming call"));
  EXPECT_EQ(sides.b.controlLabels(), kRinging);
  // The pointers taken before the first press are used again: the refusal must enable the same
  // buttons and not rebuild the page.
  EXPECT_TRUE(accept->isEnabled());
  EXPECT_TRUE(decline->isEnabled());
  // And it can be tried again.
  click(accept);
  sides.settle();
  // The count covers the whole test: the refused request and the new one make two.
  EXPECT_EQ(sides.pair.sent(false, "acceptCall"), 2);
}

TEST(CallScreen, TheRatingStaysUntilAStarOrSkipAndAStarRatesOnce) {
  struct Case {
    const char* what;
    bool fails;
  };
  // The page has to close in both rounds; only the snack tells a refused rating from an accepted
  // one.
  for (const Case& item : {Case{"rated", false}, Case{"rating refused", true}}) {
    Sides sides({.script = {.needRating = true}});
    stand_in::TdStandIn& standIn = test::StandInAccounts::standIn();
    if (item.fails) {
      standIn.on("sendCallRating").fail(400, "CALL_NOT_ENDED");
    } else {
      standIn.on("sendCallRating").answer(stand_in::ok());
    }
    ASSERT_TRUE(sides.pair.ring());
    sides.settle();
    // Bob declines; TDLib asks both sides for a rating.
    click(sides.b.page()->controls().front());
    // Both ratings must be up before Ann acts, since Bob's page is used later for Skip.
    ASSERT_TRUE(sides.waitFor([&] { return sides.a.ratingShown() && sides.b.ratingShown(); })) << item.what;
    EXPECT_EQ(sides.a.page()->ratingText(), QStringLiteral("Rate the call quality")) << item.what;
    EXPECT_TRUE(sides.a.controlLabels().empty()) << item.what;
    // Long after the end the rating is still up.
    sides.clock().advance(10s);
    sides.settle();
    ASSERT_TRUE(sides.a.ratingShown()) << item.what;

    // A double click: both in one turn, before the page can go.
    StarButton* four = sides.a.page()->stars()[3];
    // Index 3 is the fourth star, so the request below must carry a rating of 4.
    four->click();
    four->click();
    sides.settle();
    const auto ratings = standIn.requests(sides.pair.network.clientA(), "sendCallRating");
    ASSERT_EQ(ratings.size(), 1u) << item.what;
    // The fallback of 0 makes a request without a rating fail here, as 0 is not 4.
    EXPECT_EQ(ratings.front().request.value("rating", 0), 4) << item.what;
    EXPECT_EQ(ratings.front().request["call_id"].value("call_id", std::int64_t{0}), kCallA) << item.what;
    // Compares two truths: a refused rating needs a snack with text, an accepted one needs none.
    EXPECT_EQ(item.fails, !sides.a.snacks->currentText().isEmpty()) << item.what;
    // Rated or refused, the call is closed and its page gone.
    EXPECT_EQ(sides.pair.serviceA->session(kCallA), nullptr) << item.what;
    EXPECT_EQ(sides.a.page(), nullptr) << item.what;
    EXPECT_EQ(sides.a.navigator->depth(), 0) << item.what;

    // Skip closes at once, without a rating.
    click(sides.b.page()->skipButton());
    sides.settle();
    // Counted for Bob's client alone, so Ann's rating from the same round does not disturb it.
    EXPECT_EQ(sides.pair.sent(false, "sendCallRating"), 0) << item.what;
    EXPECT_EQ(sides.pair.serviceB->session(kCallB), nullptr) << item.what;
    EXPECT_EQ(sides.b.page(), nullptr) << item.what;
  }
}

TEST(CallScreen, AnIncomingCallWhileTheRatingShowsReplacesThePage) {
  Sides sides({.script = {.needRating = true}});
  ASSERT_TRUE(sides.pair.ring());
  sides.settle();
  click(sides.b.page()->controls().front());
  ASSERT_TRUE(sides.waitFor([&] { return sides.a.ratingShown(); }));
  // A QPointer turns null when its widget is deleted, which lets the test prove later that the old
  // page is destroyed and not just covered.
  const QPointer<CallScreen> rating = sides.a.page();

  // Bob calls again while Ann's rating is up.
  constexpr std::int64_t kSecondCall = 33;
  // Only Ann's client hears of this call, which names Bob as the other party; Bob's service has no
  // part in it.
  test::CallNetwork::push(sides.pair.network.clientA(),
                          test::callJson(kSecondCall, kUserB, false, false, test::pending()));
  // The call id must be compared, because the old rating page already makes page() non-null.
  ASSERT_TRUE(sides.waitFor([&] { return sides.a.page() && sides.a.page()->session()->callId() == kSecondCall; }));
  sides.settle();
  EXPECT_TRUE(rating.isNull());
  // One route, not two: the new page took the place of the rating and was not stacked on it.
  EXPECT_EQ(sides.a.navigator->depth(), 1);
  EXPECT_EQ(sides.a.page()->statusText(), QStringLiteral("Incoming call"));
  EXPECT_EQ(sides.a.controlLabels(), kRinging);
  // The older call is closed without a rating; the newer one stays current.
  EXPECT_EQ(sides.pair.serviceA->session(kCallA), nullptr);
  EXPECT_EQ(sides.pair.sent(true, "sendCallRating"), 0);
  ASSERT_NE(sides.pair.serviceA->current(), nullptr);
  EXPECT_EQ(sides.pair.serviceA->current()->callId(), kSecondCall);
}

}  // namespace
}  // namespace norvel::testing
