// How long a one-to-one call takes to come up over loopback (target: median of 20 below 1 s):
//  - sessions: two call sessions whose signalling the stand-in relays, from the ready state to
//    both connected;
//  - service: the whole road, CreateCall through the stand-in to both sessions active, the
//    callee accepting as soon as its call rings;
// against the bare engine: two peer connections negotiating in memory, from the first offer to
// both connected.
#include "app/core/async/task_helpers.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "app/state/calls/call_network.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/call_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace norvel {
namespace {

using test::Json;

constexpr int kCalls = 20;

// Takes its own copy, so sorting leaves the caller's order alone. An even count yields the upper
// of the two middle values: 20 values give index 10, the 11th smallest. An empty list gives 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ICE candidates on their way to one peer, kept back until that peer has its remote description.
// Once open is set they no longer pass through the vector.
struct Held {
  std::vector<webrtc::IceCandidate> candidates;
  bool open = false;
};

// Sources, tracks and candidate wiring are all ready before the timer starts, so only negotiation
// and connecting are timed. A timeout returns -1, which the caller counts as a failure.
double bareEngineSeconds() {
  webrtc::gst::MediaEngine engineA(std::make_unique<webrtc::TestSourceFactory>(2, 440.0));
  webrtc::gst::MediaEngine engineB(std::make_unique<webrtc::TestSourceFactory>(2, 660.0));
  webrtc::RtcConfiguration configuration;
  configuration.localAddresses = {QStringLiteral("127.0.0.1")};
  auto a = engineA.createPeerConnection(configuration);
  auto b = engineB.createPeerConnection(configuration);
  const webrtc::MediaConstraints audio{webrtc::AudioConstraints{}, std::nullopt};
  auto streamA = test::awaitTask(engineA.getUserMedia(audio));
  auto streamB = test::awaitTask(engineB.getUserMedia(audio));
  a->addTrack(streamA->audioTracks().front(), streamA);
  b->addTrack(streamB->audioTracks().front(), streamB);
  Held toA;
  Held toB;
  // The held list belongs to the receiving side: what a gathers waits in toB, because it is b that
  // may not be ready to take it.
  auto wire = [](webrtc::PeerConnection* from, webrtc::PeerConnection* to, Held& held) {
    QObject::connect(from, &webrtc::PeerConnection::iceCandidate, from, [to, &held](const webrtc::IceCandidate& c) {
      if (held.open) {
        spawn(to->addIceCandidate(c), "bench candidate");
      } else {
        held.candidates.push_back(c);
      }
    });
  };
  wire(a.get(), b.get(), toB);
  wire(b.get(), a.get(), toA);
  auto open = [](webrtc::PeerConnection* peer, Held& held) {
    // Set before the drain: a candidate that turns up while the loop awaits then goes straight to
    // the peer instead of growing the vector under iteration.
    held.open = true;
    for (const auto& c : held.candidates) test::awaitTask(peer->addIceCandidate(c));
  };
  QElapsedTimer timer;
  timer.start();
  const auto offer = test::awaitTask(a->createOffer());
  test::awaitTask(a->setLocalDescription(offer));
  test::awaitTask(b->setRemoteDescription(offer));
  // A peer connection refuses candidates while it has no remote description, so b can take them
  // from here on, but a only after the answer is applied below.
  open(b.get(), toB);
  const auto answer = test::awaitTask(b->createAnswer());
  test::awaitTask(b->setLocalDescription(answer));
  test::awaitTask(a->setRemoteDescription(answer));
  open(a.get(), toA);
  const bool connected = QTest::qWaitFor(
      [&] {
        return a->connectionState() == webrtc::PeerConnectionState::Connected &&
               b->connectionState() == webrtc::PeerConnectionState::Connected;
      },
      test::kMediaTimeoutMs);
  // Read before the streams are released, so teardown is not counted. Whole milliseconds become
  // seconds: 412 gives 0.412.
  const double seconds = timer.elapsed() / 1000.0;
  streamA->release();
  streamB->release();
  return connected ? seconds : -1;
}

// Drives two call sessions directly, without a call service: each is fed hand-made call states,
// and only the signalling data travels through the network between them. Returns seconds, or -1 if
// either session does not become active in time.
double sessionsSeconds() {
  test::CallNetwork network;
  webrtc::gst::MediaEngine engineA(std::make_unique<webrtc::TestSourceFactory>(2, 440.0));
  webrtc::gst::MediaEngine engineB(std::make_unique<webrtc::TestSourceFactory>(2, 660.0));
  QTemporaryDir logs;
  auto make = [&](TelegramAccount& account, webrtc::MediaEngine& engine, std::int64_t id, std::int64_t peer,
                  bool outgoing) {
    calls::CallMedia media;
    media.engine = &engine;
    media.localAddresses = {QStringLiteral("127.0.0.1")};
    media.logFolder = logs.path();
    // Each side sees the same call from its own end, with its own id, peer and direction. It
    // starts as pending and is initialised here, outside the measured time.
    auto session = std::make_shared<calls::CallSession>(
        account, test::decodeCall(test::callJson(id, peer, outgoing, false, test::pending())), std::move(media));
    test::awaitTask(session->init());
    return session;
  };
  auto a = make(*network.a, engineA, test::kCallA, test::kUserB, true);
  auto b = make(*network.b, engineB, test::kCallB, test::kUserA, false);
  auto forward = [](TelegramAccount& account, std::shared_ptr<calls::CallSession> session) {
    // The listener shares ownership of the session, so the session outlives every callback.
    // Updates other than signalling data are ignored.
    return account.callEvents().listen([session](const TelegramAccount::UpdatePtr& update) {
      if (const auto* data = dynamic_cast<const td_api::UpdateNewCallSignalingData*>(update.get())) {
        spawn(session->onSignalingData(data->data), "bench signaling");
      }
    });
  };
  // Both listeners must be in place before either session becomes ready, or the first signalling
  // data could arrive with nobody to pass it on.
  Subscription fa = forward(*network.a, a);
  Subscription fb = forward(*network.b, b);
  // One key goes into both ready states, since the two ends of a call share it.
  const std::string key = test::randomKey();
  QElapsedTimer timer;
  timer.start();
  // Spawned, not awaited, so that neither side has to finish its update before the other gets its
  // own.
  spawn(b->onCallUpdate(test::decodeCall(test::callJson(test::kCallB, test::kUserA, false, false, test::ready(key)))),
        "bench");
  spawn(a->onCallUpdate(test::decodeCall(test::callJson(test::kCallA, test::kUserB, true, false, test::ready(key)))),
        "bench");
  const bool connected =
      network.waitFor([&] { return a->phase() == calls::CallPhase::Active && b->phase() == calls::CallPhase::Active; });
  const double seconds = timer.elapsed() / 1000.0;
  // Forwarding stops first, so no late signalling data reaches a session that is already disposed.
  fa.cancel();
  fb.cancel();
  a->dispose();
  b->dispose();
  test::StandInAccounts::settle();
  return connected ? seconds : -1;
}

// The timer covers startCall, the callee's accept and the connecting of both sides. Building and
// attaching the services comes before it.
double serviceSeconds() {
  test::CallNetwork network;
  network.playCalls();
  QTemporaryDir logs;
  auto make = [&](double hz) {
    calls::CallService::Options options;
    // Captures the tone by value, because the service may call this after make has returned.
    options.sources = [hz] { return std::make_unique<webrtc::TestSourceFactory>(2, hz); };
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    options.logFolder = logs.path();
    // Keeps the benchmark from ringing or vibrating.
    struct Silent final : calls::CallRinger {
      void loop(const QString&) override {}
      void stopLoop() override {}
      void vibrate() override {}
    };
    options.ringer = std::make_shared<Silent>();
    return std::make_unique<calls::CallService>(std::move(options));
  };
  auto serviceA = make(440.0);
  auto serviceB = make(660.0);
  serviceA->attach(*network.a);
  serviceB->attach(*network.b);
  // The callee answers the moment its call is published.
  Subscription answering = serviceB->currentCall().listen([&](const std::shared_ptr<CallSessionRef>& call) {
    if (auto session = std::dynamic_pointer_cast<calls::CallSession>(call)) spawn(session->accept(), "bench accept");
  });
  // Asking for both engines now keeps the cost of a first request out of the measured time.
  serviceA->engine();
  serviceB->engine();
  QElapsedTimer timer;
  timer.start();
  test::awaitTask(serviceA->startCall(test::kUserB, false));
  const bool connected = network.waitFor([&] {
    // Either side may have no current call yet, so both pointers are checked before their phases
    // are read.
    return serviceA->current() && serviceB->current() && serviceA->current()->phase() == calls::CallPhase::Active &&
           serviceB->current()->phase() == calls::CallPhase::Active;
  });
  const double seconds = timer.elapsed() / 1000.0;
  // Cancelled before the services detach, so a change of the current call during teardown cannot
  // trigger another accept.
  answering.cancel();
  serviceA->detach();
  serviceB->detach();
  test::StandInAccounts::settle();
  return connected ? seconds : -1;
}

void BM_CallSetup(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> bare;
    std::vector<double> sessions;
    std::vector<double> service;
    int failed = 0;
    // The three measurements take turns within each round, so a slow spell of the machine affects
    // them all rather than just one.
    for (int i = 0; i < kCalls; ++i) {
      const double b = bareEngineSeconds();
      const double s = sessionsSeconds();
      const double r = serviceSeconds();
      // Each negative time adds one: 0.2, -1 and -1 add 2. Failed set-ups stay out of the medians,
      // which may then cover fewer than kCalls values.
      failed += (b < 0) + (s < 0) + (r < 0);
      if (b >= 0) bare.push_back(b);
      if (s >= 0) sessions.push_back(s);
      if (r >= 0) service.push_back(r);
    }
    const double bareMedian = median(bare);
    // The results are in these counters; the library's own time for the iteration also includes
    // every set-up and teardown.
    state.counters["sessions_median_s"] = median(sessions);
    state.counters["service_median_s"] = median(service);
    state.counters["bare_median_s"] = bareMedian;
    std::printf(
        "call setup over loopback, median of %d (target below 1 s): sessions %.3f s, whole road %.3f s; "
        "bare engine %.3f s; ratios %.2f and %.2f; %d setups failed\n",
        kCalls, median(sessions), median(service), bareMedian, median(sessions) / bareMedian,
        median(service) / bareMedian, failed);
  }
}
// One iteration already makes 60 set-ups, 20 rounds of three, so the library is kept from
// repeating it.
BENCHMARK(BM_CallSetup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
