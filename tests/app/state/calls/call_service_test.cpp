// The whole road of a one-to-one call: two accounts in one process, each with its own call
// service and test signals (440 Hz and 660 Hz), the stand-in playing the network between
// them, the media over the WebRTC engine on 127.0.0.1.

#include "app/state/calls/call_service.h"

#include "app/core/async/task_helpers.h"
#include "app/core/calls/webrtc/video_renderer.h"
#include "call_network.h"
#include "support/fake_media_server.h"
#include "support/log_capture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace norvel::calls {
namespace {

using namespace std::chrono_literals;
using test::CallNetwork;
using test::HeldCapture;
using test::Json;
using test::kCallA;
using test::kCallB;
using test::kUserA;
using test::kUserB;

// Ringer double that plays nothing. It keeps the tones asked for in their order and counts stops
// and vibrations, so a test can check both what rang and whether it is still ringing.
class FakeRinger final : public CallRinger {
 public:
  void loop(const QString& tone) override {
    tones.push_back(tone);
    looping = true;
  }
  // Leaves `tones` as it is, so a test can still see which tone rang after it has stopped. A stop
  // with no loop running is counted too.
  void stopLoop() override {
    ++stops;
    looping = false;
  }
  void vibrate() override { ++vibrations; }

  std::vector<QString> tones;
  bool looping = false;
  int stops = 0;
  int vibrations = 0;
};

// Finishes at once with the given answer. The flag is taken by value, so the coroutine frame owns
// it and nothing refers back to the caller's variable.
QCoro::Task<bool> answered(bool yes) { co_return yes; }

// Two call services on one network, each with its own ringer and tone. Only B's devices open
// through a HeldCapture, so tests hold, release and count captures on B's side. The constructor
// attaches both services, and the destructor detaches them and waits for their calls to end.
class ServicePair {
 public:
  // `moduleA` and `moduleB` make the services' engines; empty: the process's.
  explicit ServicePair(test::CallScript options = {}, std::optional<webrtc::CallMediaModule> moduleA = {},
                       std::optional<webrtc::CallMediaModule> moduleB = {}) {
    // The call script goes in before either service attaches, so no request of theirs can come
    // ahead of it.
    network.playCalls(options);
    serviceA = make(440.0, ringA, nullptr, std::move(moduleA));
    serviceB = make(660.0, ringB, &captureB, std::move(moduleB));
    serviceA->attach(*network.a);
    serviceB->attach(*network.b);
  }
  ~ServicePair() {
    // The sessions are copied before detach(), which empties sessions(). The shared pointers also
    // keep the sessions alive, so peer() can be polled while they end.
    std::vector<std::shared_ptr<CallSession>> ending = serviceA->sessions();
    for (const auto& session : serviceB->sessions()) ending.push_back(session);
    serviceA->detach();
    serviceB->detach();
    // The ends take their statistics from the engines first; the engines go with the services.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // True at once for an empty list, so a pair whose calls are already gone does not wait.
          // Otherwise each session must have let go of its connection within ten seconds.
          return std::all_of(ending.begin(), ending.end(),
                             [](const auto& session) { return session->peer() == nullptr; });
        },
        10000))
        << "a call did not end with its service";
    test::StandInAccounts::settle();
  }

  // A calls B, B accepts, both connect.
  void connect(bool video) {
    // Awaiting startCall() says nothing about B, whose session appears only when the call has come
    // through the network. Both sessions are therefore polled for before B's is used to accept.
    test::awaitTask(serviceA->startCall(kUserB, video));
    ASSERT_TRUE(network.waitFor([&] { return serviceA->current() && serviceB->current(); }));
    test::awaitTask(serviceB->current()->accept());
    ASSERT_TRUE(network.waitFor([&] { return bothActive(); }))
        << callPhaseName(serviceA->current()->phase()) << " " << callPhaseName(serviceB->current()->phase());
  }
  bool bothActive() const {
    // The null checks come first, so this can be polled from the start of a call and after a
    // session has gone.
    return serviceA->current() && serviceB->current() && serviceA->current()->phase() == CallPhase::Active &&
           serviceB->current()->phase() == CallPhase::Active;
  }
  // Lists the types in the order the requests were recorded, so tests can compare positions to
  // prove which request went first. A request without a type still takes its place, as an empty
  // string.
  std::vector<std::string> requestTypes(int client) const {
    std::vector<std::string> types;
    for (const auto& recorded : test::StandInAccounts::standIn().requests(client)) {
      types.push_back(recorded.request.value("@type", ""));
    }
    return types;
  }

  // The order of the members matters, as they are destroyed from the last to the first: the
  // capture goes before the service it asks for an engine, and both services go before the ringers
  // and the network.
  CallNetwork network;
  std::shared_ptr<FakeRinger> ringA = std::make_shared<FakeRinger>();
  std::shared_ptr<FakeRinger> ringB = std::make_shared<FakeRinger>();
  std::unique_ptr<CallService> serviceA;
  std::unique_ptr<CallService> serviceB;
  // The lambda looks up serviceB only when it is called. It has to, because make() takes the
  // capture from here while serviceB is still null.
  HeldCapture captureB{[this]() -> webrtc::MediaEngine& { return serviceB->engine(); }};
  QTemporaryDir logs;
  // B's answer when a group call joins during a one-to-one call; empty: B's service has none.
  std::function<QCoro::Task<bool>()> confirmB;

 private:
  // Builds one service. It reads `logs` and hands out `this`, which works because the
  // constructor's body runs after all members are initialised. Without a `capture` the service
  // gets neither the capture option nor the question about ending a call.
  std::unique_ptr<CallService> make(double toneHz, std::shared_ptr<FakeRinger> ringer, HeldCapture* capture,
                                    std::optional<webrtc::CallMediaModule> module) {
    CallService::Options options;
    options.module = std::move(module);
    // The tone is captured by value, since the service may call this factory after make() has
    // returned and its parameter is gone.
    options.sources = [toneHz] { return std::make_unique<webrtc::TestSourceFactory>(2, toneHz); };
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    if (capture) {
      options.capture = capture->capture();
      // confirmB is looked up each time the service asks, so a test can set it after the pair is
      // built. While it is empty the answer is no, and a running call is not given up for a video
      // chat.
      options.confirmEndingCall = [this]() -> QCoro::Task<bool> { return confirmB ? confirmB() : answered(false); };
    }
    // Both services write below the pair's own temporary folder, which is removed together with
    // the pair.
    options.logFolder = QDir(logs.path()).filePath(QStringLiteral("calls"));
    options.ringer = std::move(ringer);
    return std::make_unique<CallService>(std::move(options));
  }
};

// Takes one call through its whole life with A as caller. Ring times and closing delays run on the
// manual clock, while the media flow in real time and are polled for.
TEST(CallService, AVoiceCallRingsConnectsCarriesAudioAndClosesAfterTheRemoteHangUp) {
  ServicePair pair;
  test::awaitTask(pair.serviceA->startCall(kUserB, false));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceA->current() && pair.serviceB->current(); }));
  const auto a = pair.serviceA->current();
  const auto b = pair.serviceB->current();
  EXPECT_EQ(a->callId(), kCallA);
  EXPECT_EQ(b->callId(), kCallB);
  EXPECT_EQ(b->phase(), CallPhase::Ringing);
  // Comparing the whole vector shows that exactly one tone was started on each side, as well as
  // which one it was.
  EXPECT_EQ(pair.ringA->tones, std::vector<QString>{QStringLiteral("ringback")});
  EXPECT_EQ(pair.ringB->tones, std::vector<QString>{QStringLiteral("ringtone")});
  // The incoming ring asks for attention every 1.5 s while it rings.
  pair.network.accounts.clock.advance(1500ms);
  EXPECT_EQ(pair.ringB->vibrations, 1);
  EXPECT_EQ(pair.ringA->vibrations, 0);

  test::awaitTask(b->accept());
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  EXPECT_FALSE(pair.ringA->looping);
  EXPECT_FALSE(pair.ringB->looping);
  // A connected state alone does not prove sound. Each side must measure a level above 0.05 on
  // what it receives, which here is the other side's test tone.
  EXPECT_TRUE(pair.network.waitFor(
      [&] { return test::inboundAudioLevel(a->peer()) > 0.05 && test::inboundAudioLevel(b->peer()) > 0.05; }));

  // A mutes, B turns its camera on: B learns of the mute, A gets B's pictures.
  a->toggleMute();
  test::awaitTask(b->toggleVideo(), test::kMediaTimeoutMs);
  EXPECT_TRUE(pair.network.waitFor([&] { return b->peerMuted(); }));
  EXPECT_TRUE(pair.network.waitFor([&] { return a->remoteRenderer()->framesShown() >= 3; }));
  EXPECT_TRUE(a->peerVideo());

  // A hangs up: both end; B's session goes 1.5 s later, A's stays for its page.
  test::awaitTask(a->hangUp());
  EXPECT_EQ(a->phase(), CallPhase::Ended);
  // The end is done once its statistics are taken and the connection is gone.
  ASSERT_TRUE(pair.network.waitFor([&] { return b->phase() == CallPhase::Ended && b->peer() == nullptr; }));
  // The closing delay must have started before the clock moves, or the 1499 ms below would not
  // count towards it. Settling lets the end of B's call get that far.
  test::StandInAccounts::settle();
  pair.network.accounts.clock.advance(1499ms);
  EXPECT_EQ(pair.serviceB->current(), b);
  // 1499 ms plus this 1 ms makes exactly 1500 ms. The check before it and the one after pin the
  // delay from both sides.
  pair.network.accounts.clock.advance(1ms);
  EXPECT_EQ(pair.serviceB->current(), nullptr);
  EXPECT_TRUE(pair.serviceB->sessions().empty());
  EXPECT_TRUE(b->disposed());
  // Five more seconds exceed both the 1.5 s of a remote hang-up and the 3 s of a failed call, so
  // A's session is held by something other than a longer delay.
  pair.network.accounts.clock.advance(5000ms);
  EXPECT_EQ(pair.serviceA->current(), a);
  EXPECT_FALSE(a->disposed());
}

// Unlike the camera turned on during a call, video is part of this call from its start, so both
// renderers must show pictures with no toggle on either side.
TEST(CallService, AVideoCallShowsPicturesOnBothSides) {
  ServicePair pair;
  pair.connect(/*video=*/true);
  const auto a = pair.serviceA->current();
  const auto b = pair.serviceB->current();
  EXPECT_TRUE(pair.network.waitFor(
      [&] { return a->remoteRenderer()->framesShown() >= 3 && b->remoteRenderer()->framesShown() >= 3; }));
  EXPECT_TRUE(a->videoOn());
  EXPECT_TRUE(b->peerVideo());
}

TEST(CallService, AFailedCallClosesAfterThreeSeconds) {
  ServicePair pair;
  test::awaitTask(pair.serviceA->startCall(kUserB, false));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceB->current() != nullptr; }));
  const auto b = pair.serviceB->current();
  // The error state is pushed to B's account alone, so B's call ends by failure and not because
  // anyone hung up. That is what selects the longer closing delay, 2999 ms plus 1 ms here.
  CallNetwork::push(pair.network.clientB(),
                    pair.network.side(false, test::callError(500, "CALL_PROTOCOL_FLAGS_INVALID")));
  ASSERT_TRUE(pair.network.waitFor([&] { return b->phase() == CallPhase::Ended; }));
  ASSERT_NE(b->error(), nullptr);
  EXPECT_FALSE(pair.ringB->looping);
  pair.network.accounts.clock.advance(2999ms);
  EXPECT_EQ(pair.serviceB->current(), b);
  pair.network.accounts.clock.advance(1ms);
  EXPECT_EQ(pair.serviceB->current(), nullptr);
}

// Runs the same call twice, with the module missing first at the callee and then at the caller.
// The side without it must ring as usual and fail only once the call is accepted.
TEST(CallService, WithoutTheCallMediaModuleACallRingsThenSaysItsMediaFailedAndEnds) {
  // Only the error is filled in, which makes this a module that could not be loaded. Its text is
  // looked for in the log further down.
  webrtc::CallMediaModule missing;
  missing.error = QStringLiteral("the call media module is missing");
  for (const bool callerLacksIt : {false, true}) {
    SCOPED_TRACE(callerLacksIt ? "the caller lacks the module" : "the callee lacks the module");
    test::LogCapture log;
    std::optional<webrtc::CallMediaModule> none = missing;
    // An empty option means the process's own module. In the first round A gets that and B the
    // missing one, and in the second round it is the other way about.
    ServicePair pair({}, callerLacksIt ? none : std::nullopt, callerLacksIt ? std::nullopt : none);
    test::awaitTask(pair.serviceA->startCall(kUserB, false));
    ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceA->current() && pair.serviceB->current(); }));
    const auto a = pair.serviceA->current();
    const auto b = pair.serviceB->current();
    // The incoming call rings and the outgoing one rings back before any media is needed.
    EXPECT_EQ(b->phase(), CallPhase::Ringing);
    EXPECT_EQ(pair.ringA->tones, std::vector<QString>{QStringLiteral("ringback")});
    EXPECT_EQ(pair.ringB->tones, std::vector<QString>{QStringLiteral("ringtone")});

    test::awaitTask(b->accept());
    // Refers to the session whose service has no module, B's in the first round and A's in the
    // second, so one set of checks serves both.
    const auto& lacking = callerLacksIt ? a : b;
    ASSERT_TRUE(pair.network.waitFor([&] { return lacking->phase() == CallPhase::Ended; }));
    ASSERT_NE(lacking->error(), nullptr);
    EXPECT_EQ(lacking->error()->message, "CALL_MEDIA_FAILED");
    EXPECT_EQ(lacking->peer(), nullptr);
    EXPECT_EQ(lacking->remoteRenderer(), nullptr);
    EXPECT_FALSE(callerLacksIt ? pair.ringA->looping : pair.ringB->looping);
    test::StandInAccounts::settle();
    EXPECT_TRUE(log.contains("call media failed: the call media module is missing"));
    // Asking for the engine directly reports the missing module as an exception, although the
    // service itself was built and attached without trouble. The cast to void marks the result as
    // dropped on purpose.
    EXPECT_THROW(static_cast<void>((callerLacksIt ? pair.serviceA : pair.serviceB)->engine()), webrtc::WebRtcError);
  }
}

TEST(CallService, ACallThatRingsDuringAnotherIsRefusedAndNeverRings) {
  test::LogCapture log;
  ServicePair pair;
  test::awaitTask(pair.serviceA->startCall(kUserB, false));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceA->current() != nullptr; }));
  const auto a = pair.serviceA->current();
  const int clientA = pair.network.clientA();
  // An incoming voice call with id 33 from user 300, pushed to A while A's own call is still
  // unanswered. An outgoing call that only rings back already makes A busy.
  const Json third = test::callJson(33, 300, false, false, test::pending());
  CallNetwork::push(clientA, third);
  ASSERT_TRUE(pair.network.waitFor(
      [&] { return test::StandInAccounts::standIn().lastRequest("discardCall", clientA).has_value(); }));
  const Json refusal = test::StandInAccounts::standIn().lastRequest("discardCall", clientA)->request;
  // The fallbacks (0, -1 and true) differ from the expected values, so a field missing from the
  // request fails its check and cannot pass by chance.
  EXPECT_EQ(refusal.value("call_id", 0), 33);
  EXPECT_EQ(refusal.value("duration", -1), 0);
  EXPECT_EQ(refusal.value("is_video", true), false);
  test::StandInAccounts::settle();
  EXPECT_TRUE(log.contains("call refusal failed: ")) << "the stand-in refuses the refusal; the call goes on";
  EXPECT_EQ(pair.serviceA->current(), a);
  EXPECT_EQ(pair.serviceA->sessions().size(), 1u);
  // One tone is the ringback of A's own call. A second entry would mean that the refused call had
  // rung.
  EXPECT_EQ(pair.ringA->tones.size(), 1u);

  // The refused call rings again once the first has ended: still no session.
  test::awaitTask(a->hangUp());
  // By now A's own call has ended, so being busy no longer explains a refusal. That there is still
  // no session for 33 shows that a call once refused stays refused.
  CallNetwork::push(clientA, third);
  test::StandInAccounts::settle();
  EXPECT_EQ(pair.serviceA->session(33), nullptr);
  EXPECT_EQ(pair.serviceA->current(), a);
}

TEST(CallService, EventsOfOneCallAreHandledInTheirOrder) {
  ServicePair pair;
  // Held before the call starts, so B's handling of the ready state is certain to stop at the
  // devices.
  pair.captureB.hold();
  test::awaitTask(pair.serviceA->startCall(kUserB, false));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceB->current() != nullptr; }));
  const auto b = pair.serviceB->current();
  test::awaitTask(b->accept());
  // One capture asked for means that the ready state is being handled and now waits. Pushing the
  // end any earlier would not test the order of the two.
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.captureB.calls() == 1; }));
  // The call ends while its ready state still waits for the devices.
  CallNetwork::push(pair.network.clientB(), pair.network.side(false, test::discarded()));
  test::StandInAccounts::settle();
  EXPECT_NE(b->phase(), CallPhase::Ended) << "the end waits behind the ready state";
  pair.captureB.release();
  ASSERT_TRUE(pair.network.waitFor([&] { return b->phase() == CallPhase::Ended && b->peer() == nullptr; }));
  // Both indices start at -1, so a missing line shows. `added` must reach 0 or more, and `ended`
  // must then lie behind it.
  int added = -1;
  int ended = -1;
  for (int i = 0; i < static_cast<int>(b->traceLines().size()); ++i) {
    if (b->traceLines()[i].endsWith(QStringLiteral("local media added"))) added = i;
    if (b->traceLines()[i].endsWith(QStringLiteral("discarded CallDiscardReasonHungUp"))) ended = i;
  }
  EXPECT_GE(added, 0);
  EXPECT_GT(ended, added);
  ASSERT_EQ(pair.captureB.streams().size(), 1u);
  // The stream opened only after the end of the call was already queued, and its tracks must be
  // gone all the same.
  EXPECT_TRUE(pair.captureB.streams().front()->tracks().empty()) << "the microphone is released";
}

TEST(CallService, ANewOutgoingCallHangsUpTheRunningOneFirst) {
  ServicePair pair;
  pair.connect(false);
  const auto old = pair.serviceA->current();
  int created = 0;
  // Installed after connect(), so `created` counts only the new call. The handler answers with an
  // id and pushes no call update, so the new call goes no further than its request.
  test::StandInAccounts::standIn().handle("createCall", [&](int, const Json&) -> std::optional<Json> {
    ++created;
    return Json{{"@type", "callId"}, {"id", 44}};
  });
  test::awaitTask(pair.serviceA->startCall(300, false));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(old->phase(), CallPhase::Ended);
  const std::vector<std::string> types = pair.requestTypes(pair.network.clientA());
  const auto discard = std::find(types.begin(), types.end(), "discardCall");
  // A has sent createCall twice, so the search runs from the back to find the new one.
  // `types.rend() - create - 1` turns the reverse iterator into a forward index: for a match in
  // the last of five entries it is 5 - 0 - 1 = 4. Without a match it is -1 and the comparison
  // fails.
  const auto create = std::find(types.rbegin(), types.rend(), "createCall");
  ASSERT_NE(discard, types.end());
  EXPECT_LT(discard - types.begin(), types.rend() - create - 1) << "the old call is discarded before the new one";
}

TEST(CallService, DetachStopsTheRingBackAndDisposesTheCalls) {
  ServicePair pair;
  test::awaitTask(pair.serviceA->startCall(kUserB, false));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceA->current() != nullptr; }));
  const auto a = pair.serviceA->current();
  // Checked first, since the ringer also reports false when it never looped and the check after
  // detach() would then prove nothing.
  ASSERT_TRUE(pair.ringA->looping);
  pair.serviceA->detach();
  EXPECT_FALSE(pair.ringA->looping);
  EXPECT_FALSE(pair.serviceA->ringing());
  EXPECT_TRUE(a->disposed());
  EXPECT_EQ(pair.serviceA->current(), nullptr);
  EXPECT_TRUE(pair.serviceA->sessions().empty());
  // Attached again, the same account once is enough.
  pair.serviceA->attach(*pair.network.a);
  pair.serviceA->attach(*pair.network.a);
  EXPECT_EQ(pair.serviceA->account(), pair.network.a.get());
}

// The chat and its group call have separate ids. Joining takes both, while the requests and
// participant updates are matched by the group call's id.
constexpr std::int64_t kVideoChat = -1001500;
constexpr std::int64_t kVideoChatCall = 7;

// The pair, and a video chat B's account joins against the fake media server (declared first,
// so that it outlives both services).
class PairInAVideoChat {
 public:
  PairInAVideoChat() {
    stand_in::TdStandIn& standIn = test::StandInAccounts::standIn();
    server.install(standIn, pair.network.clientB(), kVideoChatCall);
    standIn.on("getGroupCall")
        .where({{"group_call_id", kVideoChatCall}})
        .answer(test::groupCallJson({.id = kVideoChatCall}));
    standIn.on("loadGroupCallParticipants").answer(stand_in::ok());
    standIn.on("toggleGroupCallParticipantIsMuted").answer(stand_in::ok());
    standIn.on("setGroupCallParticipantIsSpeaking").answer(stand_in::messageSenderUser(kUserB));
    // The microphone as the server learns of the leave.
    standIn.handle("leaveGroupCall", [this](int, const Json&) -> std::optional<Json> {
      // The microphone is sampled inside the request's handler, because a later look could not
      // tell a mute before the leave from one after it. `micOnAtLeave` starts as true, so a leave
      // that never happens fails the tests that expect false.
      ++leaves;
      micOnAtLeave = groupMic && groupMic->enabled();
      return stand_in::ok();
    });
  }

  // B in the video chat with its microphone on, heard by the server.
  std::shared_ptr<GroupCallSession> joinUnmuted() {
    // Returns null when the join gives no session or the capture no microphone, so callers must
    // check the result before they go on.
    auto session = test::awaitTask(pair.serviceB->joinVideoChat(kVideoChat, kVideoChatCall), test::kMediaTimeoutMs);
    if (!session) return nullptr;
    // The video chat takes B's first capture. The private call's is therefore the second, which
    // holdThePrivateCapture() relies on.
    EXPECT_EQ(pair.captureB.streams().size(), 1u);
    if (pair.captureB.streams().empty() || pair.captureB.streams().front()->audioTracks().empty()) return nullptr;
    groupMic = pair.captureB.streams().front()->audioTracks().front();
    // The update has to name the audio source the server received in the join request, so that it
    // describes the stream B is sending now.
    const test::ParticipantFields me{
        .userId = kUserB, .audioSourceId = server.lastPayload().value("ssrc", std::int64_t{0}), .isCurrentUser = true};
    test::StandInAccounts::apply(*pair.network.b, test::updateParticipant(kVideoChatCall, me));
    // One toggle has to leave the session unmuted, so a join starts out muted.
    test::awaitTask(session->toggleMute());
    EXPECT_FALSE(session->muted());
    EXPECT_TRUE(groupMic->enabled());
    EXPECT_TRUE(pair.network.waitFor([&] { return server.inboundLevel() > 0.05; })) << server.inboundLevel();
    return session;
  }

  // What B's service had done when B's private capture was asked for (it is held there).
  struct AtCapture {
    // Each default is the opposite of what the tests expect, so a field that was never filled in
    // makes its check fail.
    bool groupCallPublished = true;
    bool groupSessionEnded = false;
    int leaves = 0;
    bool micOn = true;
  };
  // The caller must have held captureB already, or B's service would run on while the values are
  // read. The wait is for the second capture, the first having gone to the video chat.
  AtCapture holdThePrivateCapture(const std::shared_ptr<GroupCallSession>& group) {
    AtCapture seen;
    EXPECT_TRUE(pair.network.waitFor([&] { return pair.captureB.calls() == 2; }));
    seen.groupCallPublished = pair.serviceB->currentGroupCall().value() != nullptr;
    seen.groupSessionEnded = group->ended();
    seen.leaves = leaves;
    seen.micOn = groupMic->enabled();
    return seen;
  }

  test::FakeMediaServer server;
  ServicePair pair;
  // Shares ownership of the track, so its state can still be read after the group session has
  // ended and dropped its stream.
  std::shared_ptr<webrtc::MediaStreamTrack> groupMic;
  int leaves = 0;
  bool micOnAtLeave = true;
};

TEST(CallService, AcceptingACallDuringAVideoChatMutesAndLeavesItBeforeThePrivateCaptureOpens) {
  PairInAVideoChat chat;
  ServicePair& pair = chat.pair;
  const auto group = chat.joinUnmuted();
  ASSERT_TRUE(group);
  test::awaitTask(pair.serviceA->startCall(kUserB, false));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceB->current() != nullptr; }));
  EXPECT_EQ(pair.serviceB->currentGroupCall().value(), group) << "a call that only rings leaves the video chat alone";
  EXPECT_TRUE(chat.groupMic->enabled());

  // Held only after the join, which needed its own capture. From here on the next one to stop is
  // the private call's.
  pair.captureB.hold();
  // Accepted through the service, which also holds the group call that has to go first.
  test::awaitTask(pair.serviceB->accept(pair.serviceB->current()));
  const auto seen = chat.holdThePrivateCapture(group);
  EXPECT_FALSE(seen.groupCallPublished);
  EXPECT_TRUE(seen.groupSessionEnded);
  EXPECT_EQ(seen.leaves, 1);
  EXPECT_FALSE(seen.micOn);
  EXPECT_FALSE(chat.micOnAtLeave) << "muted before the server heard of the leave";
  const std::vector<std::string> types = pair.requestTypes(pair.network.clientB());
  const auto leave = std::find(types.begin(), types.end(), "leaveGroupCall");
  const auto accept = std::find(types.begin(), types.end(), "acceptCall");
  // Both requests must be present before their positions are compared. A missing acceptCall would
  // be the end iterator, and any leave would count as earlier.
  ASSERT_NE(leave, types.end());
  ASSERT_NE(accept, types.end());
  EXPECT_LT(leave, accept);

  pair.captureB.release();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  // The private peer hears B's microphone.
  EXPECT_TRUE(pair.network.waitFor([&] { return test::inboundAudioLevel(pair.serviceA->current()->peer()) > 0.05; }));
}

TEST(CallService, StartingACallDuringAVideoChatMutesAndLeavesItFirst) {
  PairInAVideoChat chat;
  ServicePair& pair = chat.pair;
  const auto group = chat.joinUnmuted();
  ASSERT_TRUE(group);
  pair.captureB.hold();
  test::awaitTask(pair.serviceB->startCall(kUserA, false));
  // Awaiting startCall() is enough here: when it returns, the video chat has been left and the
  // call requested, although A has not answered yet.
  EXPECT_EQ(pair.serviceB->currentGroupCall().value(), nullptr);
  EXPECT_TRUE(group->disposed());
  EXPECT_FALSE(chat.micOnAtLeave);
  const std::vector<std::string> types = pair.requestTypes(pair.network.clientB());
  const auto leave = std::find(types.begin(), types.end(), "leaveGroupCall");
  const auto create = std::find(types.begin(), types.end(), "createCall");
  ASSERT_NE(leave, types.end());
  ASSERT_NE(create, types.end());
  EXPECT_LT(leave, create);

  ASSERT_TRUE(pair.network.waitFor([&] { return pair.serviceA->current() != nullptr; }));
  test::awaitTask(pair.serviceA->current()->accept());
  // B asks for its private capture only once A has accepted, so the hold set before startCall()
  // takes effect here.
  const auto seen = chat.holdThePrivateCapture(group);
  EXPECT_FALSE(seen.groupCallPublished);
  EXPECT_EQ(seen.leaves, 1);
  EXPECT_FALSE(seen.micOn);
  pair.captureB.release();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
}

TEST(CallService, JoiningAVideoChatDuringACallAsksFirstAndOnlyYesEndsTheCall) {
  PairInAVideoChat chat;
  ServicePair& pair = chat.pair;
  pair.connect(false);
  const auto call = pair.serviceB->current();
  int asked = 0;
  bool answer = false;
  pair.confirmB = [&]() -> QCoro::Task<bool> {
    ++asked;
    // The call is still running while the user is asked.
    EXPECT_NE(call->phase(), CallPhase::Ended);
    // Reads `answer` at the moment of asking, so the test can change its mind between the two
    // joins.
    return answered(answer);
  };

  EXPECT_EQ(test::awaitTask(pair.serviceB->joinVideoChat(kVideoChat, kVideoChatCall), test::kMediaTimeoutMs), nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pair.serviceB->current(), call);
  EXPECT_EQ(call->phase(), CallPhase::Active);
  EXPECT_EQ(pair.serviceB->currentGroupCall().value(), nullptr);
  // A no must leave no trace: nothing joined on the media server, and neither a discard nor even a
  // look at the group call among B's requests.
  EXPECT_EQ(chat.server.joins(), 0);
  const std::vector<std::string> before = pair.requestTypes(pair.network.clientB());
  EXPECT_EQ(std::count(before.begin(), before.end(), "discardCall"), 0);
  EXPECT_EQ(std::count(before.begin(), before.end(), "getGroupCall"), 0);

  answer = true;
  const auto group = test::awaitTask(pair.serviceB->joinVideoChat(kVideoChat, kVideoChatCall), test::kMediaTimeoutMs);
  // Asked a second time, so an earlier no is not remembered.
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->joined());
  EXPECT_EQ(pair.serviceB->currentGroupCall().value(), group);
  EXPECT_EQ(call->phase(), CallPhase::Ended);
  const std::vector<std::string> types = pair.requestTypes(pair.network.clientB());
  const auto discard = std::find(types.begin(), types.end(), "discardCall");
  const auto join = std::find(types.begin(), types.end(), "joinVideoChat");
  ASSERT_NE(discard, types.end());
  ASSERT_NE(join, types.end());
  EXPECT_LT(discard, join);
  // The private call's microphone is gone before the video chat's opens.
  ASSERT_EQ(pair.captureB.streams().size(), 2u);
  EXPECT_TRUE(pair.captureB.streams().front()->tracks().empty());
}

}  // namespace
}  // namespace norvel::calls
