// Two engines in one process talk to each other over 127.0.0.1: the offer, answer and
// candidates are handed across in memory, the media and data run over real sockets.

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/calls/group_call_sdp.h"
#include "app/core/calls/webrtc/data_channel.h"
#include "app/core/calls/webrtc/gst/engine_internals.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/gst/video_renderer.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "app/core/calls/webrtc/video_view.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace norvel::webrtc {
namespace {

// The engine's own classes, over GStreamer.
using MediaEngine = gst::MediaEngine;
using VideoRenderer = gst::VideoRenderer;

// libnice leaves loopback out of its host candidates; the tests name it.
RtcConfiguration loopbackConfiguration() {
  RtcConfiguration configuration;
  configuration.localAddresses = {QStringLiteral("127.0.0.1")};
  return configuration;
}

// Generous, for a loaded two-core machine; a healthy run needs a few seconds in all.
constexpr int kTimeoutMs = 20000;

// Runs the event loop until `task` ends; its failure is thrown here.
template <typename T>
T run(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr failure;
  bool done = false;
  auto body = [&]() -> QCoro::Task<void> {
    try {
      value.emplace(co_await task);
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  };
  auto running = body();
  if (!QTest::qWaitFor([&] { return done; }, 60000)) throw std::runtime_error("task did not end");
  if (failure) std::rethrow_exception(failure);
  return std::move(*value);
}
void run(QCoro::Task<void> task) {
  run([&]() -> QCoro::Task<bool> {
    co_await task;
    co_return true;
  }());
}

// One side of the call: its engine, its connection and what it has seen.
struct Side {
  explicit Side(double toneHz)
      : engine(std::make_unique<TestSourceFactory>(2, toneHz)),
        peer(engine.createPeerConnection(loopbackConfiguration())) {
    QObject::connect(peer.get(), &PeerConnection::connectionStateChanged, peer.get(),
                     [this](PeerConnectionState state) { states.push_back(state); });
    QObject::connect(peer.get(), &PeerConnection::trackAdded, peer.get(),
                     [this](const TrackEvent& event) { tracks.push_back(event); });
    QObject::connect(peer.get(), &PeerConnection::negotiationNeeded, peer.get(), [this] { ++negotiationsNeeded; });
    QObject::connect(peer.get(), &PeerConnection::dataChannel, peer.get(),
                     [this](std::shared_ptr<DataChannel> channel) { attach(std::move(channel)); });
  }

  void attach(std::shared_ptr<DataChannel> dataChannel) {
    channel = std::move(dataChannel);
    QObject::connect(channel.get(), &DataChannel::textMessage, channel.get(),
                     [this](const QString& text) { received.push_back(text); });
  }

  bool connected() const { return peer->connectionState() == PeerConnectionState::Connected; }

  // The level of the first inbound audio report that carries one, or -1.
  double inboundAudioLevel() {
    for (const StatsReport& report : run(peer->getStats())) {
      if (report.type == QLatin1String("inbound-rtp") && report.values.contains(QStringLiteral("audioLevel"))) {
        return report.values.value(QStringLiteral("audioLevel")).toDouble();
      }
    }
    return -1;
  }
  double mediaSourceLevel() {
    for (const StatsReport& report : run(peer->getStats())) {
      if (report.type == QLatin1String("media-source"))
        return report.values.value(QStringLiteral("audioLevel")).toDouble();
    }
    return -1;
  }
  std::shared_ptr<MediaStreamTrack> remoteTrack(MediaKind kind) const {
    for (const TrackEvent& event : tracks) {
      if (event.track->kind() == kind) return event.track;
    }
    return nullptr;
  }

  MediaEngine engine;
  std::unique_ptr<PeerConnection> peer;
  std::shared_ptr<MediaStream> local;
  std::shared_ptr<DataChannel> channel;
  std::vector<PeerConnectionState> states;
  std::vector<TrackEvent> tracks;
  std::vector<QString> received;
  int negotiationsNeeded = 0;
};

// Hands each side's candidates to the other, holding them until the other side has a remote
// description (as the call sessions do).
class CandidateExchange {
 public:
  CandidateExchange(Side& a, Side& b) : a_(a) {
    wire(a, b, toB_);
    wire(b, a, toA_);
  }
  // `side` has applied a remote description: what was held for it goes in, later ones at once.
  void remoteSet(Side& side) {
    Queue& queue = &side == &a_ ? toA_ : toB_;
    queue.open = true;
    for (const IceCandidate& candidate : queue.held) run(side.peer->addIceCandidate(candidate));
    queue.held.clear();
  }

 private:
  struct Queue {
    bool open = false;
    std::vector<IceCandidate> held;
  };
  static void wire(Side& from, Side& to, Queue& queue) {
    QObject::connect(from.peer.get(), &PeerConnection::iceCandidate, from.peer.get(),
                     [&to, &queue](const IceCandidate& candidate) {
                       if (queue.open) {
                         spawn(to.peer->addIceCandidate(candidate), "add candidate");
                       } else {
                         queue.held.push_back(candidate);
                       }
                     });
  }
  Side& a_;
  Queue toA_;
  Queue toB_;
};

// One offer/answer round started by `offerer`.
void negotiate(Side& offerer, Side& answerer, CandidateExchange& exchange) {
  const SessionDescription offer = run(offerer.peer->createOffer());
  ASSERT_EQ(offer.type, QStringLiteral("offer"));
  run(offerer.peer->setLocalDescription(offer));
  run(answerer.peer->setRemoteDescription(offer));
  exchange.remoteSet(answerer);
  const SessionDescription answer = run(answerer.peer->createAnswer());
  ASSERT_EQ(answer.type, QStringLiteral("answer"));
  run(answerer.peer->setLocalDescription(answer));
  run(offerer.peer->setRemoteDescription(answer));
  exchange.remoteSet(offerer);
  EXPECT_EQ(offerer.peer->signalingState(), SignalingState::Stable);
  EXPECT_EQ(answerer.peer->signalingState(), SignalingState::Stable);
}

TEST(WebRtcLoopback, CallConnectsCarriesAudioAndDataAddsVideoAndHangsUp) {
  QElapsedTimer elapsed;
  elapsed.start();
  Side caller(440.0);
  Side callee(660.0);
  CandidateExchange exchange(caller, callee);

  const MediaConstraints audioOnly{AudioConstraints{}, std::nullopt};
  caller.local = run(caller.engine.getUserMedia(audioOnly));
  callee.local = run(callee.engine.getUserMedia(audioOnly));
  ASSERT_EQ(caller.local->audioTracks().size(), 1u);
  caller.peer->addTrack(caller.local->audioTracks().front(), caller.local);
  callee.peer->addTrack(callee.local->audioTracks().front(), callee.local);
  DataChannelInit init;
  init.protocol = QStringLiteral("sctp");
  init.id = 0;
  caller.attach(caller.peer->createDataChannel(QStringLiteral("data"), init));

  negotiate(caller, callee, exchange);
  ASSERT_TRUE(QTest::qWaitFor([&] { return caller.connected() && callee.connected(); }, kTimeoutMs))
      << "caller " << connectionStateName(caller.peer->connectionState()).toStdString() << ", callee "
      << connectionStateName(callee.peer->connectionState()).toStdString();

  // Both sides hear the other's tone and measure their own.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return caller.remoteTrack(MediaKind::Audio) && callee.remoteTrack(MediaKind::Audio); }, kTimeoutMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return caller.inboundAudioLevel() > 0.05 && callee.inboundAudioLevel() > 0.05; },
                              kTimeoutMs))
      << "levels " << caller.inboundAudioLevel() << " " << callee.inboundAudioLevel();
  EXPECT_GT(caller.mediaSourceLevel(), 0.05);

  // Muting silences the caller's own measurement.
  caller.local->audioTracks().front()->setEnabled(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return caller.mediaSourceLevel() < 0.01; }, kTimeoutMs));
  caller.local->audioTracks().front()->setEnabled(true);

  // The data channel carries a message each way.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return caller.channel->state() == DataChannelState::Open && callee.channel &&
               callee.channel->state() == DataChannelState::Open;
      },
      kTimeoutMs));
  EXPECT_EQ(callee.channel->label(), QStringLiteral("data"));
  caller.channel->sendText(QStringLiteral("{\"@type\":\"MediaState\",\"muted\":true}"));
  callee.channel->sendText(QStringLiteral("pong \u00e9"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !caller.received.empty() && !callee.received.empty(); }, kTimeoutMs));
  EXPECT_EQ(callee.received.front(), QStringLiteral("{\"@type\":\"MediaState\",\"muted\":true}"));
  EXPECT_EQ(caller.received.front(), QStringLiteral("pong \u00e9"));

  // The answering side turns its camera on: the engine asks for a renegotiation, which the
  // callee now offers, and the caller receives video frames.
  const int askedBefore = callee.negotiationsNeeded;
  auto camera = run(callee.engine.getUserMedia(MediaConstraints{std::nullopt, VideoConstraints{}}));
  ASSERT_EQ(camera->videoTracks().size(), 1u);
  auto videoTrack = camera->videoTracks().front();
  callee.local->addTrack(videoTrack);
  callee.peer->addTrack(videoTrack, callee.local);
  ASSERT_TRUE(QTest::qWaitFor([&] { return callee.negotiationsNeeded > askedBefore; }, kTimeoutMs));
  negotiate(callee, caller, exchange);
  ASSERT_TRUE(QTest::qWaitFor([&] { return caller.remoteTrack(MediaKind::Video) != nullptr; }, kTimeoutMs));
  // The callee's audio and video arrive as one stream, named as the callee named it.
  VideoRenderer renderer(&caller.engine);
  for (const TrackEvent& event : caller.tracks) {
    ASSERT_EQ(event.streams.size(), 1u);
    EXPECT_EQ(event.streams.front()->id(), callee.local->id());
    if (event.track->kind() == MediaKind::Video) {
      EXPECT_EQ(event.streams.front()->tracks().size(), 2u);
      renderer.setStream(event.streams.front());
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.framesShown() >= 3; }, kTimeoutMs));
  EXPECT_EQ(renderer.frame().size(), QSize(320, 240));
  EXPECT_TRUE(caller.connected());

  // Hang-up: both close, and no event of the closed connections arrives afterwards.
  renderer.release();
  caller.local->release();
  callee.local->release();
  caller.peer->close();
  callee.peer->close();
  EXPECT_EQ(caller.peer->connectionState(), PeerConnectionState::Closed);
  EXPECT_EQ(caller.peer->signalingState(), SignalingState::Closed);
  EXPECT_THROW(run(caller.peer->createOffer()), WebRtcError);
  EXPECT_THROW(caller.channel->sendText(QStringLiteral("late")), WebRtcError);
  const auto statesSeen = caller.states.size() + callee.states.size();
  const auto tracksSeen = caller.tracks.size() + callee.tracks.size();
  QTest::qWait(300);
  EXPECT_EQ(caller.states.size() + callee.states.size(), statesSeen);
  EXPECT_EQ(caller.tracks.size() + callee.tracks.size(), tracksSeen);
  EXPECT_EQ(callee.received.size(), 1u);
  RecordProperty("elapsed_ms", static_cast<int>(elapsed.elapsed()));
}

// The packets received by the first inbound audio report, or -1.
qulonglong inboundAudioPackets(Side& side) {
  for (const StatsReport& report : run(side.peer->getStats())) {
    if (report.type == QLatin1String("inbound-rtp") && report.values.contains(QStringLiteral("audioLevel"))) {
      return report.values.value(QStringLiteral("packetsReceived")).toULongLong();
    }
  }
  return 0;
}

TEST(WebRtcLoopback, IceRestartKeepsTheCallFlowing) {
  Side caller(440.0);
  Side callee(660.0);
  CandidateExchange exchange(caller, callee);
  const MediaConstraints audioOnly{AudioConstraints{}, std::nullopt};
  caller.local = run(caller.engine.getUserMedia(audioOnly));
  callee.local = run(callee.engine.getUserMedia(audioOnly));
  caller.peer->addTrack(caller.local->audioTracks().front(), caller.local);
  callee.peer->addTrack(callee.local->audioTracks().front(), callee.local);
  negotiate(caller, callee, exchange);
  ASSERT_TRUE(QTest::qWaitFor([&] { return caller.connected() && callee.connected(); }, kTimeoutMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return inboundAudioPackets(callee) > 0; }, kTimeoutMs));

  const int askedBefore = caller.negotiationsNeeded;
  caller.peer->restartIce();
  ASSERT_TRUE(QTest::qWaitFor([&] { return caller.negotiationsNeeded > askedBefore; }, kTimeoutMs));
  const QString oldUfrag =
      caller.peer->localDescription()->sdp.section(QStringLiteral("a=ice-ufrag:"), 1).section(QLatin1Char('\r'), 0, 0);
  negotiate(caller, callee, exchange);
  const QString newUfrag =
      caller.peer->localDescription()->sdp.section(QStringLiteral("a=ice-ufrag:"), 1).section(QLatin1Char('\r'), 0, 0);
  EXPECT_NE(oldUfrag, newUfrag);

  // Audio keeps arriving after the restart.
  const qulonglong before = inboundAudioPackets(callee);
  EXPECT_TRUE(QTest::qWaitFor([&] { return inboundAudioPackets(callee) > before + 20; }, kTimeoutMs));
  EXPECT_TRUE(caller.connected());
  EXPECT_TRUE(callee.connected());
  caller.local->release();
  callee.local->release();
}

TEST(WebRtcEngine, DescriptionsTheEngineCannotReadFailAsErrors) {
  MediaEngine engine(std::make_unique<TestSourceFactory>());
  auto peer = engine.createPeerConnection({});
  const struct {
    const char* type;
    const char* sdp;
  } cases[] = {
      {"offer", "not a description"},
      {"answer", ""},
      {"rollback", ""},
      {"bogus", "v=0\r\n"},
  };
  for (const auto& item : cases) {
    EXPECT_THROW(run(peer->setRemoteDescription({QString::fromLatin1(item.type), QString::fromLatin1(item.sdp)})),
                 WebRtcError)
        << item.type;
  }
  // An answer without an offer of ours is refused by the engine itself.
  auto other = engine.createPeerConnection({});
  auto stream = run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, std::nullopt}));
  other->addTrack(stream->audioTracks().front(), stream);
  SessionDescription offer = run(other->createOffer());
  offer.type = QStringLiteral("answer");
  EXPECT_THROW(run(peer->setRemoteDescription(offer)), WebRtcError);
  stream->release();
}

// webrtcbin answers a connection's requests one after another: once it has answered one of the
// test's own, the answers of the requests made before it are waiting on the UI thread.
void waitUntilEarlierRequestsAreAnswered(MediaEngine& engine) {
  GstIterator* found = gst_bin_iterate_all_by_element_factory_name(GST_BIN(engine.pipeline()), "webrtcbin");
  GValue item = G_VALUE_INIT;
  ASSERT_EQ(gst_iterator_next(found, &item), GST_ITERATOR_OK);
  GstPromise* promise = gst_promise_new();
  g_signal_emit_by_name(g_value_get_object(&item), "get-stats", nullptr, promise);
  EXPECT_EQ(gst_promise_wait(promise), GST_PROMISE_RESULT_REPLIED);
  gst_promise_unref(promise);
  g_value_unset(&item);
  gst_iterator_free(found);
}

// Two requests answered in one turn; the first one's caller destroys the connection before the
// second one's caller resumes. The second must fail, not read the destroyed connection.
TEST(WebRtcEngine, ARequestAnsweredJustBeforeTheConnectionIsDestroyedFails) {
  MediaEngine engine(std::make_unique<TestSourceFactory>());
  std::unique_ptr<PeerConnection> peer = engine.createPeerConnection({});
  bool destroyed = false;
  bool victimEnded = false;
  bool victimGotStats = false;
  std::exception_ptr victimFailure;
  auto destroyer = [&]() -> QCoro::Task<void> {
    auto reading = peer->getStats();
    co_await reading;
    peer.reset();
    destroyed = true;
  };
  auto victim = [&]() -> QCoro::Task<void> {
    try {
      auto reading = peer->getStats();
      co_await reading;
      victimGotStats = true;
    } catch (...) {
      victimFailure = std::current_exception();
    }
    victimEnded = true;
  };
  auto destroying = destroyer();
  auto reading = victim();
  waitUntilEarlierRequestsAreAnswered(engine);
  ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed && victimEnded; }, kTimeoutMs));
  EXPECT_FALSE(victimGotStats);
  ASSERT_TRUE(victimFailure);
  EXPECT_THROW(std::rethrow_exception(victimFailure), WebRtcError);
}

TEST(WebRtcEngine, TransceiversKeepTheirDirectionsAndGetMidsFromTheOffer) {
  MediaEngine engine(std::make_unique<TestSourceFactory>());
  auto peer = engine.createPeerConnection({});
  auto stream = run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, std::nullopt}));
  auto sending =
      peer->addTransceiver(stream->audioTracks().front(), TransceiverInit{TransceiverDirection::SendOnly, {stream}});
  auto receiving = peer->addTransceiver(MediaKind::Audio, TransceiverInit{TransceiverDirection::RecvOnly, {}});
  EXPECT_EQ(sending->direction(), TransceiverDirection::SendOnly);
  EXPECT_EQ(receiving->direction(), TransceiverDirection::RecvOnly);
  EXPECT_EQ(receiving->sender(), nullptr);
  ASSERT_NE(sending->sender(), nullptr);
  EXPECT_EQ(sending->sender()->track(), stream->audioTracks().front());

  const SessionDescription offer = run(peer->createOffer());
  EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=sendonly")));
  EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=recvonly")));
  EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=rtpmap:111 OPUS/48000/2"), Qt::CaseInsensitive));
  EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=group:BUNDLE")));
  EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=ssrc:")));
  run(peer->setLocalDescription(offer));
  const auto all = peer->transceivers();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], sending);
  EXPECT_EQ(all[1], receiving);
  EXPECT_FALSE(all[0]->mid().isEmpty());
  EXPECT_NE(all[0]->mid(), all[1]->mid());
  EXPECT_EQ(peer->signalingState(), SignalingState::HaveLocalOffer);

  // A restart asks for a renegotiation whose offer carries new credentials.
  int asked = 0;
  QObject::connect(peer.get(), &PeerConnection::negotiationNeeded, peer.get(), [&] { ++asked; });
  const auto ufragOf = [](const QString& sdp) {
    const qsizetype at = sdp.indexOf(QStringLiteral("a=ice-ufrag:"));
    return sdp.mid(at, sdp.indexOf(QLatin1Char('\r'), at) - at);
  };
  peer->restartIce();
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, kTimeoutMs));
  const SessionDescription restarted = run(peer->createOffer());
  EXPECT_NE(ufragOf(restarted.sdp), ufragOf(offer.sdp));
  stream->release();
}

// The group-call side: a send-only microphone section whose offer is rewritten before it is
// applied; the engine accepts the rewritten text and numbers its header extensions by it.
TEST(WebRtcEngine, EditedGroupCallOfferIsAppliedWithItsHeaderExtensionIds) {
  std::mutex guard;
  std::vector<std::string> mediaErrors;  // guarded by guard: lines come from media threads
  const DebugLogSink previous = setDebugLogSink([&](std::string_view line) {
    std::lock_guard lock(guard);
    if (line.find("webrtc media error") != std::string_view::npos) mediaErrors.emplace_back(line);
  });
  MediaEngine engine(std::make_unique<TestSourceFactory>());
  auto peer = engine.createPeerConnection({});
  auto microphone = run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, std::nullopt}));
  auto transceiver = peer->addTransceiver(microphone->audioTracks().front(),
                                          TransceiverInit{TransceiverDirection::SendOnly, {microphone}});
  const SessionDescription offer = run(peer->createOffer());
  const QString audioLevel = QStringLiteral("urn:ietf:params:rtp-hdrext:ssrc-audio-level");
  ASSERT_TRUE(offer.sdp.contains(audioLevel));

  QString edited = normalizeOfferExtmaps(offer.sdp);
  // Renumbered on purpose, as a server may ask for any free id.
  edited.replace(QStringLiteral("a=extmap:1 ") + audioLevel, QStringLiteral("a=extmap:7 ") + audioLevel);
  run(peer->setLocalDescription({QStringLiteral("offer"), edited}));
  const LocalOfferInfo info = parseLocalOffer(edited);
  ASSERT_EQ(info.mids.size(), 1);
  EXPECT_EQ(info.mids.front(), transceiver->mid());
  EXPECT_NE(info.ssrc, 0);
  EXPECT_FALSE(info.ufrag.isEmpty());
  EXPECT_FALSE(info.fingerprint.isEmpty());
  const std::vector<RtpSender::HeaderExtension> expected{{7, audioLevel}};
  EXPECT_EQ(transceiver->sender()->headerExtensions(), expected);
  // The renumbered payloader still fits webrtcbin: the capture keeps running.
  QTest::qWait(300);
  {
    std::lock_guard lock(guard);
    EXPECT_TRUE(mediaErrors.empty()) << mediaErrors.front();
  }
  microphone->release();
  setDebugLogSink(previous);
}

// The brightness of a frame's top-left corner: black for the first test camera (a ball on
// black), light for the second (colour bars).
int cornerGray(const QImage& frame) { return qGray(frame.pixel(4, 4)); }

TEST(WebRtcEngine, LocalPreviewShowsFramesAndFollowsACameraSwitch) {
  MediaEngine engine(std::make_unique<TestSourceFactory>(2));
  auto stream = run(engine.getUserMedia(MediaConstraints{std::nullopt, VideoConstraints{FacingMode::User}}));
  ASSERT_EQ(stream->videoTracks().size(), 1u);
  VideoRenderer renderer(&engine);
  renderer.setStream(stream);
  ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.framesShown() >= 2; }, kTimeoutMs));
  EXPECT_LT(cornerGray(renderer.frame()), 40);

  run(stream->videoTracks().front()->switchCamera());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !renderer.frame().isNull() && cornerGray(renderer.frame()) > 120; }, kTimeoutMs));

  // A disabled camera sends no frames; enabled again, they come back.
  stream->videoTracks().front()->setEnabled(false);
  QTest::qWait(200);
  const int shown = renderer.framesShown();
  QTest::qWait(300);
  EXPECT_LE(renderer.framesShown(), shown + 1);
  stream->videoTracks().front()->setEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.framesShown() > shown + 2; }, kTimeoutMs));

  renderer.release();
  EXPECT_TRUE(renderer.frame().isNull());
  stream->release();
  EXPECT_TRUE(stream->tracks().empty());
}

TEST(WebRtcEngine, RemovingASenderBeforeNegotiationAsksForANewOfferAndFreesTheCapture) {
  MediaEngine engine(std::make_unique<TestSourceFactory>());
  auto peer = engine.createPeerConnection({});
  auto stream = run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, VideoConstraints{}}));
  auto audio = peer->addTrack(stream->audioTracks().front(), stream);
  auto video = peer->addTrack(stream->videoTracks().front(), stream);
  ASSERT_EQ(peer->senders().size(), 2u);
  int asked = 0;
  QObject::connect(peer.get(), &PeerConnection::negotiationNeeded, peer.get(), [&] { ++asked; });

  run(peer->removeTrack(video));
  EXPECT_EQ(video->track(), nullptr);
  ASSERT_EQ(peer->senders().size(), 1u);
  EXPECT_EQ(peer->senders().front(), audio);
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, kTimeoutMs));
  EXPECT_THROW(run(peer->removeTrack(video)), WebRtcError);
  // The video section stays, now only receiving.
  const SessionDescription offer = run(peer->createOffer());
  EXPECT_EQ(offer.sdp.count(QStringLiteral("m=audio")), 1);
  EXPECT_EQ(offer.sdp.count(QStringLiteral("m=video")), 1);
  EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=recvonly")));

  // The video track's capture stops although webrtcbin never took its data.
  auto camera = stream->videoTracks().front();
  stream->removeTrack(camera);
  camera->stop();
  EXPECT_TRUE(camera->stopped());
  EXPECT_THROW(run(camera->switchCamera()), WebRtcError);
  peer->close();
  stream->release();
}

// The test devices, counting their capture elements that are still alive.
class CountingDevices : public TestSourceFactory {
 public:
  GstElement* createMicrophone() override { return counted(TestSourceFactory::createMicrophone()); }
  GstElement* createCamera(int index) override { return counted(TestSourceFactory::createCamera(index)); }
  int live() const { return live_->load(); }

 private:
  GstElement* counted(GstElement* element) {
    if (!element) return nullptr;
    ++*live_;
    g_object_weak_ref(G_OBJECT(element), finalized, new std::shared_ptr<std::atomic<int>>(live_));
    return element;
  }
  // May run on a streaming thread, which can hold the last reference.
  static void finalized(gpointer data, GObject*) {
    auto* live = static_cast<std::shared_ptr<std::atomic<int>>*>(data);
    --**live;
    delete live;
  }

  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

// A released capture frees its devices' elements, also after they have posted state changes
// and levels while running.
TEST(WebRtcEngine, AReleasedCaptureFreesItsDevices) {
  auto owned = std::make_unique<CountingDevices>();
  CountingDevices& devices = *owned;
  MediaEngine engine(std::move(owned));
  auto peer = engine.createPeerConnection({});
  auto stream = run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, VideoConstraints{}}));
  EXPECT_EQ(devices.live(), 2);
  auto sender = peer->addTrack(stream->audioTracks().front(), stream);
  const auto level = [&] {
    for (const StatsReport& report : run(peer->getStats())) {
      if (report.type == QLatin1String("media-source"))
        return report.values.value(QStringLiteral("audioLevel")).toDouble();
    }
    return 0.0;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return level() > 0.05; }, kTimeoutMs));
  peer->close();
  stream->release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return devices.live() == 0; }, kTimeoutMs)) << devices.live();
}

// The media errors the engine logs while it lives; installed before the engine, restored
// after it.
class MediaErrors {
 public:
  MediaErrors()
      : previous_(setDebugLogSink([this](std::string_view line) {
          std::lock_guard lock(guard_);
          if (line.find("webrtc media error") != std::string_view::npos) lines_.emplace_back(line);
        })) {}
  ~MediaErrors() { setDebugLogSink(previous_); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(guard_);
    return lines_;
  }

 private:
  mutable std::mutex guard_;
  std::vector<std::string> lines_;  // guarded by guard_: lines come from media threads
  DebugLogSink previous_;
};

// Counts the echo-cancellation elements (webrtcdsp, webrtcechoprobe) of an engine that came
// after the engine was made and are still alive.
class EchoElements {
 public:
  explicit EchoElements(MediaEngine& engine) : engine_(engine) { visit(false); }
  // Starts counting the echo elements the pipeline holds now.
  void watch() { visit(true); }
  int live() const { return live_->load(); }

 private:
  void visit(bool count) {
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(engine_.pipeline()));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* element = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* factory = gst_element_get_factory(element);
      const char* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
      const bool echo = !g_strcmp0(name, "webrtcdsp") || !g_strcmp0(name, "webrtcechoprobe");
      if (echo && !g_object_get_data(G_OBJECT(element), kSeen)) {
        g_object_set_data(G_OBJECT(element), kSeen, GINT_TO_POINTER(1));
        if (count) {
          ++*live_;
          g_object_weak_ref(G_OBJECT(element), finalized, new std::shared_ptr<std::atomic<int>>(live_));
        }
      }
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  }
  static void finalized(gpointer data, GObject*) {
    auto* live = static_cast<std::shared_ptr<std::atomic<int>>*>(data);
    --**live;
    delete live;
  }
  static constexpr const char* kSeen = "norvel-test-seen";

  MediaEngine& engine_;
  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

// Whether the microphone's audio comes through the echo canceller: its level, measured
// behind it, rises again from nothing.
bool deliversAudio(const MediaStream& stream) {
  const auto tracks = stream.audioTracks();
  if (tracks.empty()) return false;
  detail::LevelMeter& meter = *gst::coreOf(*tracks.front())->meter;
  meter.store(0.0);
  return QTest::qWaitFor([&] { return meter.current() > 0.05; }, kTimeoutMs);
}

// A call's microphone and a video chat's may overlap in either order, or one may be released
// just as the next starts: every capture runs through its own echo canceller, no media error
// comes, and nothing of a capture stays after its release.
TEST(WebRtcEngine, MicrophoneCapturesOverlapInAnyOrder) {
  enum class Order { SecondStartsFirstLeaves, SecondStartsSecondLeaves, FirstLeavesAsSecondStarts };
  const struct {
    const char* name;
    Order order;
  } cases[] = {
      {"call microphone, then video chat microphone, call leaves first", Order::SecondStartsFirstLeaves},
      {"video chat microphone, then call microphone, call leaves first", Order::SecondStartsSecondLeaves},
      {"released and captured again at once", Order::FirstLeavesAsSecondStarts},
  };
  const MediaConstraints microphone{AudioConstraints{true, true, true}, std::nullopt};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    MediaErrors errors;
    {
      auto owned = std::make_unique<CountingDevices>();
      CountingDevices& devices = *owned;
      MediaEngine engine(std::move(owned));
      const int baseline = engine.elementCount();
      EchoElements echo(engine);

      auto first = run(engine.getUserMedia(microphone));
      echo.watch();
      ASSERT_TRUE(deliversAudio(*first));
      if (item.order == Order::FirstLeavesAsSecondStarts) first->release();
      auto second = run(engine.getUserMedia(microphone));
      echo.watch();
      EXPECT_TRUE(deliversAudio(*second));
      if (item.order != Order::FirstLeavesAsSecondStarts) {
        EXPECT_TRUE(deliversAudio(*first));
      }

      if (item.order == Order::SecondStartsSecondLeaves) {
        second->release();
        EXPECT_TRUE(deliversAudio(*first));
        first->release();
      } else {
        first->release();
        EXPECT_TRUE(deliversAudio(*second));
        second->release();
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return devices.live() == 0 && echo.live() == 0; }, kTimeoutMs))
          << devices.live() << " microphones, " << echo.live() << " echo elements alive";
      EXPECT_EQ(engine.elementCount(), baseline);
    }
    const auto lines = errors.lines();
    EXPECT_TRUE(lines.empty()) << lines.front();
  }
}

// A microphone that does not start.
class BrokenMicrophone : public TestSourceFactory {
 public:
  GstElement* createMicrophone() override {
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    if (source) g_object_set(source, "location", "/nonexistent/norvel-microphone", nullptr);
    return source;
  }
};

// A microphone that fails to start fails the capture, so the call that asked for it fails,
// instead of giving a silent track; nothing of the capture stays.
TEST(WebRtcEngine, AMicrophoneThatDoesNotStartFailsTheCapture) {
  MediaEngine engine(std::make_unique<BrokenMicrophone>());
  const int baseline = engine.elementCount();
  EXPECT_THROW(run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, std::nullopt})), WebRtcError);
  EXPECT_EQ(engine.elementCount(), baseline);
}

// A factory whose devices are missing.
class MissingDevices : public TestSourceFactory {
 public:
  MissingDevices(bool microphone, bool camera) : microphone_(microphone), camera_(camera) {}
  GstElement* createMicrophone() override { return microphone_ ? TestSourceFactory::createMicrophone() : nullptr; }
  GstElement* createCamera(int index) override { return camera_ ? TestSourceFactory::createCamera(index) : nullptr; }

 private:
  bool microphone_;
  bool camera_;
};

TEST(WebRtcEngine, CaptureWithoutTheAskedDeviceFails) {
  const struct {
    bool microphone;
    bool camera;
    MediaConstraints constraints;
  } cases[] = {
      {false, true, MediaConstraints{AudioConstraints{}, std::nullopt}},
      {true, false, MediaConstraints{std::nullopt, VideoConstraints{}}},
      {true, false, MediaConstraints{AudioConstraints{}, VideoConstraints{}}},
  };
  for (const auto& item : cases) {
    MediaEngine engine(std::make_unique<MissingDevices>(item.microphone, item.camera));
    EXPECT_THROW(run(engine.getUserMedia(item.constraints)), WebRtcError);
  }
  // Only what is asked for is needed.
  MediaEngine engine(std::make_unique<MissingDevices>(true, false));
  auto stream = run(engine.getUserMedia(MediaConstraints{AudioConstraints{}, std::nullopt}));
  EXPECT_EQ(stream->audioTracks().size(), 1u);
  EXPECT_TRUE(stream->videoTracks().empty());
  stream->release();
}

TEST(VideoView, CoverCutsTheOverflowEquallyOnBothSides) {
  const struct {
    QSize frame;
    QSize box;
    QRect source;
  } cases[] = {
      {{320, 240}, {100, 100}, {40, 0, 240, 240}},   // wider than the box: sides cut
      {{240, 320}, {100, 100}, {0, 40, 240, 240}},   // taller: top and bottom cut
      {{640, 480}, {320, 240}, {0, 0, 640, 480}},    // same proportions: all of it
      {{640, 360}, {360, 640}, {219, 0, 202, 360}},  // portrait box over a landscape frame
      {{0, 0}, {100, 100}, {}},
      {{320, 240}, {0, 50}, {}},
  };
  for (const auto& item : cases)
    EXPECT_EQ(VideoView::coverSource(item.frame, item.box), item.source) << item.frame.width();
}

TEST(VideoView, ShowsTheRenderersFramesMirroredOnRequest) {
  MediaEngine engine(std::make_unique<TestSourceFactory>(2));
  // The second test camera shows colour bars: light on the left, dark blue on the right.
  auto stream = run(engine.getUserMedia(MediaConstraints{std::nullopt, VideoConstraints{FacingMode::Environment}}));
  VideoRenderer renderer(&engine);
  renderer.setStream(stream);
  ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.framesShown() >= 2; }, kTimeoutMs));
  VideoView view;
  view.resize(200, 100);
  view.setRenderer(&renderer);
  const QImage plain = view.grab().toImage();
  view.setMirrored(true);
  const QImage mirrored = view.grab().toImage();
  if (const QByteArray folder = qgetenv("NORVEL_SCREENSHOTS"); !folder.isEmpty()) {
    plain.save(QString::fromUtf8(folder) + QStringLiteral("/video_view.png"));
    mirrored.save(QString::fromUtf8(folder) + QStringLiteral("/video_view_mirrored.png"));
  }
  const int y = plain.height() / 4;
  EXPECT_GT(qGray(plain.pixel(5, y)), qGray(plain.pixel(plain.width() - 5, y)) + 60);
  EXPECT_GT(qGray(mirrored.pixel(mirrored.width() - 5, y)), qGray(mirrored.pixel(5, y)) + 60);
  stream->release();
}

}  // namespace
}  // namespace norvel::webrtc
