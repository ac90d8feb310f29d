// Call sessions driven by hand: their updates are applied by the test, their signalling goes
// through two stand-in accounts, their media over the WebRTC engine on 127.0.0.1.

#include "app/state/calls/call_session.h"

#include "app/core/async/task_helpers.h"
#include "app/core/calls/signaling_crypto.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/video_renderer.h"
#include "call_network.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace norvel::calls {
namespace {

using test::CallNetwork;
using test::HeldCapture;
using test::Json;
using test::kCallA;
using test::kCallB;
using test::kUserA;
using test::kUserB;

// Gives the permission bits alone, so a regular file's 0100600 becomes 0600. A path that cannot be
// read gives -1, which no expected mode equals.
int modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// Takes the JSON through the TDLib object, the form in which a session receives its state.
// Anything but a ready state throws, so a wrongly built case stops the test at once. `state`
// points into `object` and is used only while that lives.
webrtc::RtcConfiguration configurationOf(const Json& ready) {
  auto object = td_api::ConvertExtensions::toTdObject(ready);
  const auto* state = dynamic_cast<const td_api::CallStateReady*>(object.get());
  if (!state) throw std::runtime_error("not a ready state");
  return callConfiguration(*state, {QStringLiteral("127.0.0.1")});
}

// One WebRTC call server. An empty address means the server has none of that family. The password
// is fixed, and the table below expects the same one in its relay entries.
Json webrtcServer(std::string ip, std::string ipv6, int port, std::string username, bool turn, bool stun) {
  return Json{{"@type", "callServer"},
              {"id", "1"},
              {"ip_address", ip},
              {"ipv6_address", ipv6},
              {"port", port},
              {"type", Json{{"@type", "callServerTypeWebrtc"},
                            {"username", username},
                            {"password", "pw"},
                            {"supports_turn", turn},
                            {"supports_stun", stun}}}};
}

// Feeds ready states through configurationOf() and compares the whole list of entries, including
// its order.
TEST(CallConfiguration, ServersBecomeRelayAndDiscoveryEntries) {
  struct Case {
    const char* name;
    Json servers;
    bool allowP2p;
    webrtc::IceTransportPolicy policy;
    std::vector<std::vector<QString>> entries;  // urls, username, credential
  };
  // A server of another type, placed ahead of a usable one. It must leave no entry behind and must
  // not stop the servers after it.
  const Json reflector{
      {"@type", "callServer"},
      {"id", "2"},
      {"ip_address", "10.0.0.9"},
      {"ipv6_address", ""},
      {"port", 599},
      {"type", Json{{"@type", "callServerTypeTelegramReflector"}, {"peer_tag", ""}, {"is_tcp", false}}}};
  // In the first case one server offers both services and gives two entries: the relay with user
  // name and password, then discovery with neither. Forbidding direct paths changes only the
  // policy, and the discovery entry stays. In the second case the empty user name drops the relay
  // entry although the server supports it. IPv6 addresses go in brackets, since a port follows
  // them.
  const std::vector<Case> cases{
      {"no direct path: relay only",
       Json::array({webrtcServer("1.2.3.4", "", 3478, "u", true, true)}),
       false,
       webrtc::IceTransportPolicy::Relay,
       {{"turn:1.2.3.4:3478", "u", "pw"}, {"stun:1.2.3.4:3478", "", ""}}},
      {"relay without a user name: discovery only",
       Json::array({webrtcServer("1.2.3.4", "", 3478, "", true, true)}),
       true,
       webrtc::IceTransportPolicy::All,
       {{"stun:1.2.3.4:3478", "", ""}}},
      {"both address families, IPv4 first",
       Json::array({webrtcServer("1.2.3.4", "2001:db8::1", 443, "u", true, false)}),
       true,
       webrtc::IceTransportPolicy::All,
       {{"turn:1.2.3.4:443", "u", "pw"}, {"turn:[2001:db8::1]:443", "u", "pw"}}},
      {"reflectors skipped",
       Json::array({reflector, webrtcServer("", "2001:db8::2", 80, "u", false, true)}),
       true,
       webrtc::IceTransportPolicy::All,
       {{"stun:[2001:db8::2]:80", "", ""}}},
  };
  for (const Case& item : cases) {
    const webrtc::RtcConfiguration configuration =
        configurationOf(test::ready(test::randomKey(), item.servers, item.allowP2p));
    EXPECT_EQ(configuration.iceTransportPolicy, item.policy) << item.name;
    EXPECT_EQ(configuration.localAddresses, QStringList{QStringLiteral("127.0.0.1")}) << item.name;
    // The sizes must match before the loop, which walks the expected entries and indexes the real
    // ones.
    ASSERT_EQ(configuration.iceServers.size(), item.entries.size()) << item.name;
    for (std::size_t i = 0; i < item.entries.size(); ++i) {
      EXPECT_EQ(configuration.iceServers[i].urls, item.entries[i][0]) << item.name;
      EXPECT_EQ(configuration.iceServers[i].username, item.entries[i][1]) << item.name;
      EXPECT_EQ(configuration.iceServers[i].credential, item.entries[i][2]) << item.name;
    }
  }
}

// Two sessions, A calling B, each on its own account and media engine.
class SessionPair {
 public:
  // Both sessions exist before any forwarding starts, since forward() needs a session to point to.
  // Only signalling data reaches them from the accounts. Every change of the call's state has to
  // come from the test, through update() or updateLater().
  explicit SessionPair(bool video = false) : video_(video) {
    a = make(*network.a, engineA, kCallA, kUserB, true, nullptr);
    b = make(*network.b, engineB, kCallB, kUserA, false, &captureB);
    forward(*network.a, a, forwardA_);
    forward(*network.b, b, forwardB_);
  }
  ~SessionPair() {
    // Forwarding stops first, so no signalling that is still on its way starts new work in a
    // session that is being closed.
    forwardA_.cancel();
    forwardB_.cancel();
    for (auto* session : {&a, &b}) {
      // A test may have disposed of a session itself, and that one is left alone.
      if (*session && !(*session)->disposed()) (*session)->dispose();
    }
    // The ends take their statistics from the engines first; those go right after.
    (void)QTest::qWaitFor([&] { return a->peer() == nullptr && b->peer() == nullptr; }, 10000);
    // The sessions hold plain pointers to the engines, so they are let go here, while the engines
    // still exist.
    a.reset();
    b.reset();
    test::StandInAccounts::settle();
  }

  // Applies a state as the session's own account would report it: A sees an outgoing call to B, B
  // an incoming one from A, each under its own id. It returns when the session has finished with
  // the update. For a ready state that includes opening the devices, so use updateLater() while
  // the capture is held.
  void update(const std::shared_ptr<CallSession>& session, Json state) {
    const bool sideA = session == a;
    const Json call = test::callJson(sideA ? kCallA : kCallB, sideA ? kUserB : kUserA, sideA, video_, std::move(state));
    test::awaitTask(session->onCallUpdate(test::decodeCall(call)), test::kMediaTimeoutMs);
  }
  // Starts an update without waiting for it (a media start waits for the devices).
  void updateLater(const std::shared_ptr<CallSession>& session, Json state) {
    const bool sideA = session == a;
    const Json call = test::callJson(sideA ? kCallA : kCallB, sideA ? kUserB : kUserA, sideA, video_, std::move(state));
    spawn(session->onCallUpdate(test::decodeCall(call)), "test call update");
  }
  // The callee gets the key first, so the caller's first offer finds its packet layer.
  void makeReady() {
    // One key for both sides. With two different ones neither session could read the other's
    // packets.
    const std::string key = test::randomKey();
    updateLater(b, test::ready(key));
    updateLater(a, test::ready(key));
  }
  bool bothActive() const { return a->phase() == CallPhase::Active && b->phase() == CallPhase::Active; }
  int traced(const std::shared_ptr<CallSession>& session, const QString& text) const {
    int count = 0;
    // The text must be the whole end of the line after a space. "send offer" therefore counts a
    // line ending in " send offer", but not one ending in "resend offer".
    for (const QString& line : session->traceLines()) count += line.endsWith(QLatin1Char(' ') + text) ? 1 : 0;
    return count;
  }

  // The order matters when the pair is destroyed, from the last member to the first:
  // subscriptions, sessions, capture, engines and then the network, each going before what it
  // uses.
  CallNetwork network;
  webrtc::gst::MediaEngine engineA{std::make_unique<webrtc::TestSourceFactory>(2, 440.0)};
  webrtc::gst::MediaEngine engineB{std::make_unique<webrtc::TestSourceFactory>(2, 660.0)};
  HeldCapture captureB{[this]() -> webrtc::MediaEngine& { return engineB; }};
  QTemporaryDir logs;
  std::shared_ptr<CallSession> a;
  std::shared_ptr<CallSession> b;

 private:
  std::shared_ptr<CallSession> make(TelegramAccount& account, webrtc::MediaEngine& engine, std::int64_t id,
                                    std::int64_t peer, bool outgoing, HeldCapture* capture) {
    CallMedia media;
    // The session gets a bare pointer and does not own the engine, which must outlive it.
    media.engine = &engine;
    media.localAddresses = {QStringLiteral("127.0.0.1")};
    if (capture) media.capture = capture->capture();
    media.logFolder = QDir(logs.path()).filePath(QStringLiteral("calls"));
    auto session = std::make_shared<CallSession>(
        account, test::decodeCall(test::callJson(id, peer, outgoing, video_, test::pending())), std::move(media));
    // The session starts from a pending call and is fully initialised before the test can apply
    // its first update.
    test::awaitTask(session->init());
    return session;
  }
  static void forward(TelegramAccount& account, const std::shared_ptr<CallSession>& session, Subscription& into) {
    // The listener holds the session weakly, so a subscription does not keep it alive. Once the
    // session is gone, further data are dropped.
    std::weak_ptr<CallSession> weak = session;
    into = account.callEvents().listen([weak](const TelegramAccount::UpdatePtr& update) {
      // The account reports other call events here too. The cast lets only signalling data
      // through, which leaves the state of the call in the test's hands.
      const auto* data = dynamic_cast<const td_api::UpdateNewCallSignalingData*>(update.get());
      if (!data) return;
      if (auto session = weak.lock()) spawn(session->onSignalingData(data->data), "test signaling");
    });
  }

  bool video_;
  Subscription forwardA_;
  Subscription forwardB_;
};

// Drives A alone. B never gets a ready state, so no connection can come up and A stays in
// Connecting for as long as the call lasts.
TEST(CallSession, StatesMakeThePhasesAndTheMediaStartsOnce) {
  SessionPair pair;
  EXPECT_EQ(pair.a->phase(), CallPhase::Ringing);
  pair.update(pair.b, test::pending());
  EXPECT_EQ(pair.b->phase(), CallPhase::Ringing) << "an incoming call rings through its pending updates";

  pair.update(pair.a, test::exchangingKeys());
  EXPECT_EQ(pair.a->phase(), CallPhase::Connecting);
  const std::string key = test::randomKey();
  pair.update(pair.a, test::ready(key));
  EXPECT_EQ(pair.a->phase(), CallPhase::Connecting);
  ASSERT_NE(pair.a->peer(), nullptr);
  EXPECT_EQ(pair.a->emojis().size(), 4u);
  webrtc::PeerConnection* first = pair.a->peer();
  // The caller makes its offer as part of starting the media, and update() has waited for that, so
  // the count can be read without polling.
  const int offers = pair.traced(pair.a, QStringLiteral("send offer"));
  EXPECT_EQ(offers, 1);

  pair.update(pair.a, test::ready(key));
  EXPECT_EQ(pair.a->phase(), CallPhase::Connecting);
  // The same connection object and an unchanged count of offers show that the repeated state
  // neither rebuilt the media nor negotiated again.
  EXPECT_EQ(pair.a->peer(), first) << "a second ready state starts nothing";
  EXPECT_EQ(pair.traced(pair.a, QStringLiteral("send offer")), offers);

  pair.update(pair.a, test::discarded("callDiscardReasonMissed"));
  EXPECT_EQ(pair.a->phase(), CallPhase::Ended);
  EXPECT_EQ(pair.a->peer(), nullptr);
  ASSERT_NE(pair.a->discardReason(), nullptr);
  EXPECT_EQ(pair.a->discardReason()->getConstructor(), "callDiscardReasonMissed");
  // A late state changes nothing any more.
  pair.update(pair.a, test::exchangingKeys());
  // An exchange of keys would mean Connecting for a live call. Ended is final, so the session must
  // not go back to it.
  EXPECT_EQ(pair.a->phase(), CallPhase::Ended);
}

TEST(CallSession, TwoSessionsConnectWithAudioBothWaysAndVideo) {
  SessionPair pair(/*video=*/true);
  pair.makeReady();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }))
      << callPhaseName(pair.a->phase()) << " " << callPhaseName(pair.b->phase());
  EXPECT_TRUE(pair.a->connectedAt().has_value());
  // Levels and pictures are polled for after both sides are active, because being connected comes
  // before the first measured sound and the first shown frame.
  EXPECT_TRUE(pair.network.waitFor([&] {
    return test::inboundAudioLevel(pair.a->peer()) > 0.05 && test::inboundAudioLevel(pair.b->peer()) > 0.05;
  }));
  EXPECT_TRUE(pair.network.waitFor(
      [&] { return pair.a->remoteRenderer()->framesShown() >= 3 && pair.b->remoteRenderer()->framesShown() >= 3; }));
  EXPECT_TRUE(pair.a->peerVideo());
  EXPECT_TRUE(pair.b->peerVideo());
  EXPECT_TRUE(pair.a->speakerOn()) << "a video call starts on the speaker";
  EXPECT_GE(pair.a->localRenderer()->framesShown(), 1);
  // Exactly one answer: the video was part of the first offer, so the callee had nothing else to
  // answer.
  EXPECT_EQ(pair.traced(pair.b, QStringLiteral("send answer")), 1);

  // The trace tells what happened and never what was said.
  for (const auto& session : {pair.a, pair.b}) {
    for (const QString& line : session->traceLines()) {
      // These are the marks of negotiation texts. A session description opens with v=0 and lists
      // its attributes as a= lines, and an ICE candidate begins with its own name. None of them
      // may reach the trace, which is written to a file and can be sent off.
      EXPECT_FALSE(line.contains(QStringLiteral("a=")) || line.contains(QStringLiteral("candidate:")) ||
                   line.contains(QStringLiteral("v=0")))
          << line.toStdString();
    }
  }
}

TEST(CallSession, AnOfferThatArrivesWhileTheCaptureOpensIsAnsweredOnceItIsOpen) {
  SessionPair pair;
  // Held before the ready states go out, so B is certain to be waiting for its devices when the
  // offer arrives. makeReady() does not wait for the updates and so does not hang on the held
  // capture.
  pair.captureB.hold();
  pair.makeReady();
  // The caller's offer reaches the callee, which acknowledges it and waits for its devices.
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.traced(pair.a, QStringLiteral("send offer")) == 1; }));
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.network.signalingSent(1) > 0; }));
  // The offer is there but must not be answered yet, as the callee has no microphone to answer
  // with.
  EXPECT_EQ(pair.traced(pair.b, QStringLiteral("send answer")), 0);
  pair.captureB.release();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  EXPECT_TRUE(pair.network.waitFor([&] { return test::inboundAudioLevel(pair.a->peer()) > 0.05; }));
  // One answer sent and one received: the offer was kept through the wait, neither lost nor
  // answered twice.
  EXPECT_EQ(pair.traced(pair.b, QStringLiteral("send answer")), 1);
  EXPECT_EQ(pair.traced(pair.a, QStringLiteral("receive answer")), 1);
}

// The caller played by the test: its candidates reach the callee before its offer, and the
// callee's own candidates never reach it. The connection can only come up through the
// candidates the callee held until the offer came.
TEST(CallSession, CandidatesBeforeTheOfferAreAddedOnceItIsApplied) {
  SessionPair pair;
  const std::string key = test::randomKey();
  // Awaited, so B has its devices and its connection before the first candidate comes. What is
  // missing is only the offer.
  pair.update(pair.b, test::ready(key));
  ASSERT_NE(pair.b->peer(), nullptr);

  webrtc::RtcConfiguration configuration;
  configuration.localAddresses = {QStringLiteral("127.0.0.1")};
  // A bare connection on A's engine plays the caller. Session A gets no ready state in this test,
  // so the offer and the candidates are the ones the test delivers.
  auto caller = pair.engineA.createPeerConnection(configuration);
  auto microphone = test::awaitTask(pair.engineA.getUserMedia({webrtc::AudioConstraints{}, std::nullopt}));
  caller->addTrack(microphone->audioTracks().front(), microphone);
  std::vector<webrtc::IceCandidate> gathered;
  // Connected before the local description is set, since that is what starts the gathering. A
  // later connection could miss the first candidates.
  QObject::connect(caller.get(), &webrtc::PeerConnection::iceCandidate, caller.get(),
                   [&](const webrtc::IceCandidate& candidate) { gathered.push_back(candidate); });
  const webrtc::SessionDescription offer = test::awaitTask(caller->createOffer());
  test::awaitTask(caller->setLocalDescription(offer));
  ASSERT_TRUE(pair.network.waitFor([&] { return !gathered.empty(); }));
  QTest::qWait(300);  // the rest of the host candidates

  ManualClock clock;
  // The packet layer of the caller's side, with the key B was given, decoded from base64. Its
  // callback does nothing and its clock never moves, so it works only when the test calls it.
  SignalingCrypto crypto(
      true, QByteArray::fromBase64(QByteArray::fromStdString(key)), [](int, int) {}, clock);
  // Encrypts a message as the caller would and hands it straight to B's session, past the network.
  // Each one is awaited, so the candidates are fully handled before the offer follows.
  auto deliver = [&](const Json& message) {
    const auto packet = crypto.prepareMessage(QByteArray::fromStdString(message.dump()));
    ASSERT_TRUE(packet.has_value());
    test::awaitTask(pair.b->onSignalingData(packet->toBase64().toStdString()), test::kMediaTimeoutMs);
  };
  for (const webrtc::IceCandidate& candidate : gathered) {
    deliver(Json{{"@type", "candidate"},
                 {"sdp", candidate.candidate.toStdString()},
                 {"mid", candidate.sdpMid.isEmpty() ? std::string("0") : candidate.sdpMid.toStdString()},
                 {"mline", candidate.sdpMLineIndex}});
  }
  // Without a remote description the connection cannot take the candidates yet. That they count
  // later means that the session kept them.
  EXPECT_FALSE(pair.b->peer()->remoteDescription().has_value());
  // What the callee answers comes back to the caller's account; its candidates are dropped.
  std::optional<webrtc::SessionDescription> answer;
  // Listening starts before the offer is delivered, so the answer cannot slip by.
  Subscription hearing = pair.network.a->callEvents().listen([&](const TelegramAccount::UpdatePtr& update) {
    const auto* data = dynamic_cast<const td_api::UpdateNewCallSignalingData*>(update.get());
    if (!data) return;
    // One packet can carry several messages or none that is new, so each message is looked at by
    // itself.
    for (const QByteArray& message :
         crypto.handleIncoming(QByteArray::fromBase64(QByteArray::fromStdString(data->data)))) {
      // Parsing is told not to throw. Text that is not JSON gives a value that is no object, and
      // the next line skips it.
      const Json json = Json::parse(message.toStdString(), nullptr, false);
      if (json.is_object() && json.value("@type", "") == "answer") {
        answer = webrtc::SessionDescription{QStringLiteral("answer"), QString::fromStdString(json.value("sdp", ""))};
      }
    }
  });
  deliver(Json{{"@type", "offer"}, {"sdp", offer.sdp.toStdString()}});
  ASSERT_TRUE(pair.network.waitFor([&] { return answer.has_value(); }));
  test::awaitTask(caller->setRemoteDescription(*answer));
  EXPECT_TRUE(pair.network.waitFor([&] {
    return pair.b->phase() == CallPhase::Active && caller->connectionState() == webrtc::PeerConnectionState::Connected;
  })) << callPhaseName(pair.b->phase());
  // The listener refers to `crypto` and `answer`, which are locals of this test, so it is
  // cancelled before they go.
  hearing.cancel();
  microphone->release();
  caller->close();
}

TEST(CallSession, CamerasTurnedOnAtOnceEndStableWithVideoBothWays) {
  SessionPair pair;
  pair.makeReady();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  // Neither toggle is awaited, so both sides negotiate at the same time. Whether their offers
  // really cross is left to timing here, and the result must be the same either way.
  spawn(pair.a->toggleVideo(), "test camera");
  spawn(pair.b->toggleVideo(), "test camera");
  ASSERT_TRUE(pair.network.waitFor([&] {
    return pair.a->remoteRenderer()->framesShown() >= 3 && pair.b->remoteRenderer()->framesShown() >= 3;
  })) << pair.a->remoteRenderer()->framesShown()
      << " " << pair.b->remoteRenderer()->framesShown();
  // Pictures can flow before the last exchange is over, so a stable state is waited for
  // separately.
  EXPECT_TRUE(pair.network.waitFor([&] {
    return pair.a->peer()->signalingState() == webrtc::SignalingState::Stable &&
           pair.b->peer()->signalingState() == webrtc::SignalingState::Stable;
  }));
  EXPECT_TRUE(pair.a->videoOn());
  EXPECT_TRUE(pair.b->peerVideo());
  EXPECT_TRUE(pair.bothActive());
}

// The signalling is held until both sides have sent their camera offer, so the offers cross
// for certain: the caller keeps its own and ignores the callee's, the callee withdraws its own,
// answers the caller's and offers its camera again afterwards.
TEST(CallSession, CrossingCameraOffersResolveToStableWithVideoBothWays) {
  SessionPair pair;
  pair.makeReady();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  // The first negotiation must be over, or a late offer from connecting could be taken for a
  // camera offer below.
  ASSERT_TRUE(pair.network.waitFor([&] {
    return pair.a->peer()->signalingState() == webrtc::SignalingState::Stable &&
           pair.b->peer()->signalingState() == webrtc::SignalingState::Stable;
  }));
  const QString offerSent = QStringLiteral("send offer");
  // Connecting has already left offers in the trace, one from the caller at least. The wait below
  // therefore looks for growth over these counts and not for a first offer.
  const int offersA = pair.traced(pair.a, offerSent);
  const int offersB = pair.traced(pair.b, offerSent);
  pair.network.holdSignaling();
  spawn(pair.a->toggleVideo(), "test camera");
  spawn(pair.b->toggleVideo(), "test camera");
  ASSERT_TRUE(pair.network.waitFor(
      [&] { return pair.traced(pair.a, offerSent) > offersA && pair.traced(pair.b, offerSent) > offersB; }));
  pair.network.releaseSignaling();

  ASSERT_TRUE(pair.network.waitFor([&] {
    return pair.a->remoteRenderer()->framesShown() >= 3 && pair.b->remoteRenderer()->framesShown() >= 3;
  })) << pair.a->remoteRenderer()->framesShown()
      << " " << pair.b->remoteRenderer()->framesShown();
  EXPECT_TRUE(pair.network.waitFor([&] {
    return pair.a->peer()->signalingState() == webrtc::SignalingState::Stable &&
           pair.b->peer()->signalingState() == webrtc::SignalingState::Stable;
  }));
  // One line on each side proves that the offers did cross and were settled once, with the
  // caller's offer winning. Pictures alone could also come from two negotiations in turn.
  EXPECT_EQ(pair.traced(pair.a, QStringLiteral("offer collision, own offer kept")), 1);
  EXPECT_EQ(pair.traced(pair.b, QStringLiteral("offer collision, own offer withdrawn")), 1);
  EXPECT_TRUE(pair.a->videoOn());
  EXPECT_TRUE(pair.b->videoOn());
  EXPECT_TRUE(pair.a->peerVideo());
  EXPECT_TRUE(pair.b->peerVideo());
  EXPECT_TRUE(pair.bothActive());
}

TEST(CallSession, AMuteBeforeTheMediaStartHoldsFromTheFirstPacket) {
  SessionPair pair;
  // There is no microphone to mute yet. The session has to remember the wish and apply it when the
  // media start.
  pair.a->toggleMute();
  EXPECT_TRUE(pair.a->muted());
  pair.makeReady();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  // The callee hears its caller's silence (and the caller hears the callee).
  ASSERT_TRUE(pair.network.waitFor([&] { return test::inboundAudioLevel(pair.a->peer()) > 0.05; }));
  // A level of at least 0 is waited for first, so that one not measured yet cannot pass for
  // silence in the check below.
  ASSERT_TRUE(pair.network.waitFor([&] { return test::inboundAudioLevel(pair.b->peer()) >= 0; }));
  EXPECT_LT(test::inboundAudioLevel(pair.b->peer()), 0.01);
  EXPECT_TRUE(pair.network.waitFor([&] { return pair.b->peerMuted(); })) << "told over the data channel once open";
  pair.a->toggleMute();
  // Lifting the mute must show in both ways: the peer is told of it, and the tone really comes
  // through.
  EXPECT_TRUE(
      pair.network.waitFor([&] { return !pair.b->peerMuted() && test::inboundAudioLevel(pair.b->peer()) > 0.05; }));
}

TEST(CallSession, ACaptureThatFailsEndsTheCallAndTellsThePeer) {
  test::LogCapture log;
  SessionPair pair;
  // Only B's next attempt to open its devices fails. The ready state after it runs straight into
  // that.
  pair.captureB.failNext();
  pair.update(pair.b, test::ready(test::randomKey()));
  // update() returned normally, so the failure stayed inside the session and became the end of the
  // call with an error, not an exception for the caller.
  EXPECT_EQ(pair.b->phase(), CallPhase::Ended);
  ASSERT_NE(pair.b->error(), nullptr);
  EXPECT_TRUE(log.contains("call media failed: "));
  // The peer learns of the failure only if TDLib is told to end the call, so the request must have
  // gone out under B's own call id.
  const auto discard = test::StandInAccounts::standIn().lastRequest("discardCall", pair.network.clientB());
  ASSERT_TRUE(discard.has_value());
  EXPECT_EQ(discard->request.value("call_id", 0), kCallB);
  EXPECT_EQ(pair.b->peer(), nullptr);
}

TEST(CallSession, HangingUpEndsTheCallWhateverTdlibAnswers) {
  test::LogCapture log;
  SessionPair pair;
  pair.makeReady();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  // Set once the call is running, so the hang-up itself is what gets refused. The session must
  // still end and only log the refusal.
  test::StandInAccounts::standIn().on("discardCall").fail(400, "CALL_ALREADY_DECLINED");
  test::awaitTask(pair.a->hangUp());
  EXPECT_EQ(pair.a->phase(), CallPhase::Ended);
  EXPECT_EQ(pair.a->peer(), nullptr);
  EXPECT_TRUE(log.contains("discard call failed: "));
  // The statistics of the call were taken before it closed.
  EXPECT_FALSE(pair.a->stats().empty());
  const auto info = Json::parse(pair.a->debugInformation());
  std::vector<std::string> keys;
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  // Comparing the vectors checks the order of the fields as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"library", "duration", "video", "stats"}));
  EXPECT_EQ(info["library"], "10.0.0");
}

TEST(CallSession, TheLogKeepsTheLast500LinesInAPrivateFolder) {
  SessionPair pair;
  // Every update leaves a line, even one that changes nothing, so 600 of them overrun the limit of
  // 500 by at least a hundred.
  for (int i = 0; i < 600; ++i) pair.update(pair.a, test::pending());
  EXPECT_EQ(pair.a->traceLines().size(), 500u);
  // The two true flags ask for the debug information and the log of the call, which makes the
  // session write its file and send both.
  pair.update(pair.a, test::discarded("callDiscardReasonHungUp", false, true, true));
  ASSERT_TRUE(pair.network.waitFor([&] {
    return test::StandInAccounts::standIn().lastRequest("sendCallLog", pair.network.clientA()).has_value() &&
           test::StandInAccounts::standIn().lastRequest("sendCallDebugInformation", pair.network.clientA()).has_value();
  }));
  const QString path = pair.a->logPath();
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("call_11.log"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  // Splitting gives 500 pieces for 500 lines only because the text does not end with a line break.
  // A final one would add an empty piece and make it 501.
  EXPECT_EQ(lines.size(), 500);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const QByteArray& line) { return line.endsWith("discarded CallDiscardReasonHungUp"); }));
  EXPECT_TRUE(lines.front().endsWith("state CallStatePending")) << "the oldest lines went";
  // Only the owner may enter the folder or read and write the file.
  EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
  EXPECT_EQ(modeOf(path), 0600);
  const auto sent = test::StandInAccounts::standIn().lastRequest("sendCallLog", pair.network.clientA());
  EXPECT_EQ(sent->request["log_file"].value("path", ""), path.toStdString());
  // Without a connection there were no statistics.
  const auto info = test::StandInAccounts::standIn().lastRequest("sendCallDebugInformation", pair.network.clientA());
  // The field is there with an empty object, although this call never had a connection to measure.
  EXPECT_EQ(Json::parse(info->request.value("debug_information", "{}"))["stats"], Json::object());
}

TEST(CallSession, NothingIsSentOnceDisposed) {
  SessionPair pair;
  pair.makeReady();
  ASSERT_TRUE(pair.network.waitFor([&] { return pair.bothActive(); }));
  int told = 0;
  // Registered before dispose(), so `told` would also count a notice of the end that dispose()
  // itself brings about. Not even that one is expected.
  auto listening = pair.a->listen(nullptr, [&] { ++told; });
  pair.a->dispose();
  EXPECT_EQ(pair.a->phase(), CallPhase::Ended);
  test::StandInAccounts::settle();
  // Counted after settling, so signalling that was already on its way at dispose() belongs to the
  // baseline and not to the breach looked for below.
  const auto sentBefore =
      test::StandInAccounts::standIn().requests(pair.network.clientA(), "sendCallSignalingData").size();
  // The callee goes on talking to a session that is gone.
  pair.b->toggleMute();
  spawn(pair.b->toggleVideo(), "test camera");
  // Twenty rounds move the manual clock on by 20 s, so that delayed work falls due, and give the
  // engine about one second of real time. Anything A still sent in answer to B would show in the
  // count.
  for (int i = 0; i < 20; ++i) {
    pair.network.accounts.clock.advance(std::chrono::seconds(1));
    QTest::qWait(50);
  }
  EXPECT_EQ(test::StandInAccounts::standIn().requests(pair.network.clientA(), "sendCallSignalingData").size(),
            sentBefore);
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace norvel::calls
