// Pictures of the call page in every phase, in each language, brightness and window size,
// written to $NORVEL_PNG_DIR (or png/) to be looked at.

#include "app/core/calls/webrtc/video_renderer.h"
#include "call_window.h"

#include <gtest/gtest.h>

#include <chrono>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;
using test::Json;

struct Look {
  const char* language;
  bool dark;
  QSize size;
};

std::vector<Look> looks() {
  std::vector<Look> all;
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 520), QSize(1200, 800)}) all.push_back({language, dark, size});
    }
  }
  return all;
}

// One call seen in every look from both sides. Ann sees Bob under a long name.
class Gallery {
 public:
  explicit Gallery(CallPairOptions options = {}) : pair(options) {
    test::StandInAccounts::apply(
        *pair.network.a,
        stand_in::updateUser(stand_in::user(
            {.id = test::kUserB, .firstName = "Bobomurod", .lastName = "Abdurakhmonov-Karimov Aleksandrovich"})));
    for (const Look& look : looks()) {
      const CallWindowOptions options{.language = look.language, .dark = look.dark, .size = look.size};
      a.push_back(std::make_unique<CallWindow>(pair.network.a, pair.serviceA, clock(), options));
      b.push_back(std::make_unique<CallWindow>(pair.network.b, pair.serviceB, clock(), options));
    }
  }
  ~Gallery() {
    // The pages go before the sessions they show.
    a.clear();
    b.clear();
  }

  ManualClock& clock() { return pair.network.accounts.clock; }
  void settle() {
    test::StandInAccounts::settle();
    spinEvents();
  }
  bool waitFor(const std::function<bool()>& done) {
    return pair.network.waitFor([&] {
      spinEvents(2);
      return done();
    });
  }

  // Renders every look of one side and checks what a person would look for first: the page
  // is there, its labels fit under the buttons, the emojis are not cut.
  void shoot(bool sideA, const char* what) {
    settle();
    std::vector<std::unique_ptr<CallWindow>>& windows = sideA ? a : b;
    const std::vector<Look> all = looks();
    for (std::size_t i = 0; i < windows.size(); ++i) {
      CallWindow& w = *windows[i];
      const std::string where = std::string(what) + " " + all[i].language + (all[i].dark ? " dark " : " light ") +
                                std::to_string(all[i].size.width());
      ASSERT_NE(w.page(), nullptr) << where;
      w.settle();
      const QImage shot = w.render(pictureName("calls", what, all[i].language, all[i].dark, all[i].size));
      EXPECT_EQ(shot.size(), all[i].size) << where;
      EXPECT_FALSE(w.page()->statusText().isEmpty()) << where;
      for (RoundButton* button : w.page()->controls()) {
        EXPECT_TRUE(button->labelFits()) << where << " " << button->label().toStdString();
        EXPECT_GE(button->width(), RoundButton::kCircle) << where;
        EXPECT_LE(button->geometry().right(), all[i].size.width()) << where;
      }
      CallTextButton* emojis = w.page()->emojiButton();
      if (emojis->isVisible()) {
        EXPECT_GE(emojis->width(), emojis->sizeHint().width()) << where;
        EXPECT_GE(emojis->geometry().left(), 0) << where;
      }
      // A shown window repaints at every video frame; only the one being shot needs to.
      w.window->hide();
    }
  }
  void pageAction(bool sideA, const std::function<void(CallScreen&)>& act) {
    for (auto& w : sideA ? a : b) {
      if (CallScreen* page = w->page()) act(*page);
    }
  }

  CallPair pair;
  std::vector<std::unique_ptr<CallWindow>> a;
  std::vector<std::unique_ptr<CallWindow>> b;
};

TEST(CallScreenPictures, AVideoCallFromTheRingToTheRating) {
  Gallery g({.script = {.needRating = true}});
  ASSERT_TRUE(g.pair.ring(true));
  g.shoot(true, "outgoing_ringing");
  g.shoot(false, "incoming_video");

  // Keyed but not yet connected: Bob's devices are slow to open.
  g.pair.captureB.hold();
  test::awaitTask(g.pair.serviceB->current()->accept());
  ASSERT_TRUE(g.waitFor([&] { return !g.pair.serviceA->current()->emojis().empty(); }));
  g.pageAction(true, [](CallScreen& page) { page.emojiButton()->click(); });
  g.shoot(true, "connecting_key_hint");
  g.shoot(false, "connecting");
  EXPECT_EQ(g.pair.serviceA->current()->phase(), CallPhase::Connecting);

  g.pair.captureB.release();
  ASSERT_TRUE(g.waitFor([&] { return g.pair.bothActive(); }));
  g.pageAction(true, [](CallScreen& page) { page.emojiButton()->click(); });
  // Both cameras are on in a video call; Bob mutes.
  g.pair.serviceB->current()->toggleMute();
  ASSERT_TRUE(g.waitFor([&] {
    const auto& ann = g.pair.serviceA->current();
    return ann->peerVideo() && ann->peerMuted() && ann->remoteRenderer()->framesShown() >= 2 &&
           ann->localRenderer()->framesShown() >= 2;
  }));
  g.clock().advance(75s);
  g.shoot(true, "active_video_peer_muted");
  g.shoot(false, "active_video");

  // Bob hangs up; TDLib asks both for a rating.
  test::awaitTask(g.pair.serviceB->current()->hangUp());
  ASSERT_TRUE(g.waitFor([&] { return g.pair.serviceA->current() && g.pair.serviceA->current()->needRating(); }));
  g.shoot(true, "rating");
}

TEST(CallScreenPictures, EachEndedStatus) {
  struct Case {
    const char* what;
    bool sideA;
    Json state;
  };
  const std::vector<std::vector<Case>> calls{
      {{"ended_missed", false, test::discarded("callDiscardReasonMissed")},
       {"ended_declined", true, test::discarded("callDiscardReasonDeclined")}},
      {{"ended_failed", true, test::discarded("callDiscardReasonDisconnected")},
       {"ended", false, test::discarded("callDiscardReasonHungUp")}},
      {{"privacy_restricted", true, test::callError(403, "USER_PRIVACY_RESTRICTED")}},
  };
  bool first = true;
  for (const std::vector<Case>& cases : calls) {
    Gallery g;
    ASSERT_TRUE(g.pair.ring());
    if (first) g.shoot(false, "incoming_voice");
    first = false;
    for (const Case& item : cases) {
      const auto& service = item.sideA ? g.pair.serviceA : g.pair.serviceB;
      test::CallNetwork::push(item.sideA ? g.pair.network.clientA() : g.pair.network.clientB(),
                              g.pair.network.side(item.sideA, item.state));
      ASSERT_TRUE(g.waitFor([&] { return service->current()->phase() == CallPhase::Ended; })) << item.what;
      g.shoot(item.sideA, item.what);
    }
  }
}

}  // namespace
}  // namespace norvel::testing
