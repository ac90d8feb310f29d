// The group call engine against Janus, a WebRTC server nobody here wrote: the session joins a
// Janus AudioBridge room or publishes into a Janus VideoRoom through the join shim, with the
// network's join payload and join answer, and sound and pictures must come through both ways.
// One account on the stand-in; Janus and every engine on the test interface of the namespace.

#include "app/core/calls/webrtc/video_renderer.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/calls/janus_media_server.h"
#include "support/fake_media_server.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_clients.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace norvel::calls {
namespace {

using namespace std::chrono_literals;
using test::FakeMediaServer;
using test::JanusPlugin;
using test::Json;
using test::ParticipantFields;
using test::updateParticipant;

constexpr std::int64_t kMe = 100;
constexpr std::int64_t kChat = -1001500;
constexpr std::int64_t kCall = 7;
constexpr std::int64_t kSpeaker = 300;
// Generous: several builds share this machine's cores.
constexpr int kTimeoutMs = 20000;
constexpr double kHeard = 0.05;
// The captured sine has amplitude 0.5; a participant's tone is scaled by its volume.
constexpr double kToneRms = 0.5 / 1.4142135623730951;
constexpr double kSpeakerVolume = 0.6;
constexpr double kLevelTolerance = 0.15;

// Janus, a session on it, and one signed-in account whose group-call joins go to Janus.
class JanusRig {
 public:
  explicit JanusRig(JanusPlugin plugin) : plugin(plugin) {}
  // The Janus session goes before the last settle, so the tasks its going ends run to their end.
  ~JanusRig() {
    if (service) service->detach();
    service.reset();
    shim.reset();
    api.reset();
    test::StandInAccounts::settle();
  }

  // Empty when everything runs, else the failure.
  QString start() {
    if (QString failed = janus.start(); !failed.isEmpty()) return failed;
    api = std::make_unique<test::JanusApi>(janus.baseUrl());
    try {
      test::awaitTask(api->open(), kTimeoutMs);
    } catch (const std::exception& failure) {
      return QString::fromUtf8(failure.what());
    }
    stand_in::TdStandIn& standIn = test::StandInAccounts::standIn();
    client = standIn.stats().lastClientId + 1;
    stand_in::ScriptedAccount script;
    script.me = stand_in::user({.id = kMe, .firstName = "Ann"});
    stand_in::installForClient(script, standIn, client);
    account = accounts.start(1);
    shim = std::make_unique<test::JanusJoinShim>(*api, plugin);
    shim->install(standIn, client);
    test::GroupCallFields call{.id = kCall};
    standIn.on("getGroupCall").where({{"group_call_id", kCall}}).answer(test::groupCallJson(call));
    standIn.on("loadGroupCallParticipants").answer(stand_in::ok());
    standIn.on("leaveGroupCall").answer(stand_in::ok());
    standIn.on("setGroupCallParticipantIsSpeaking").answer(stand_in::messageSenderUser(kMe));
    standIn.on("toggleGroupCallParticipantIsMuted").answer(stand_in::ok());
    CallService::Options options;
    options.sources = [] { return std::make_unique<webrtc::TestSourceFactory>(0, 440.0); };
    options.localAddresses = {QLatin1String(test::kIceAddress)};
    service = std::make_unique<CallService>(std::move(options));
    service->attach(*account);
    return {};
  }

  // Joins the video chat and turns the microphone on, as the user does.
  std::shared_ptr<GroupCallSession> joinSpeaking() {
    auto session = test::awaitTask(service->joinVideoChat(kChat, kCall), kTimeoutMs);
    apply(updateParticipant(
        kCall,
        {.userId = kMe, .audioSourceId = shim->lastPayload().value("ssrc", std::int64_t{0}), .isCurrentUser = true}));
    test::awaitTask(session->toggleMute(), kTimeoutMs);
    return session;
  }
  void apply(const Json& update) { test::StandInAccounts::apply(*account, update); }
  // `tick`: how far the session's clock moves at each look (its level poll runs on it).
  bool waitFor(const std::function<bool()>& done, int timeoutMs = kTimeoutMs, Clock::Duration tick = 0ms) {
    return QTest::qWaitFor(
        [&] {
          accounts.clock.advance(tick);
          return done();
        },
        timeoutMs);
  }
  std::vector<Json> requests(const std::string& type) const {
    std::vector<Json> found;
    for (const auto& recorded : test::StandInAccounts::standIn().requests(client, type))
      found.push_back(recorded.request);
    return found;
  }
  static bool connected(const webrtc::PeerConnection* peer) {
    return peer && peer->connectionState() == webrtc::PeerConnectionState::Connected;
  }
  // What Janus said went wrong, for failure messages.
  QString why() const {
    return QStringLiteral("shim: %1; poll: %2; janus:\n%3")
        .arg(shim ? shim->failure() : QString(), api ? api->pollFailure() : QString(), janus.problems());
  }

  JanusPlugin plugin;
  test::JanusProcess janus;
  std::unique_ptr<test::JanusApi> api;
  test::StandInAccounts accounts;
  std::shared_ptr<TelegramAccount> account;
  int client = 0;
  std::unique_ptr<test::JanusJoinShim> shim;
  std::unique_ptr<CallService> service;
};

class JanusGroupCallTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = test::janusUnavailable()) GTEST_SKIP() << missing->toStdString();
  }
};

bool nearLevel(double level, double expected) {
  return expected > 0 && std::abs(level - expected) <= kLevelTolerance * expected;
}

// The level the session's microphone sends at (after the engine's echo, noise and gain
// processing), or -1.
double sendingLevel(const GroupCallSession& session) {
  if (!session.peer()) return -1;
  for (const webrtc::StatsReport& report : test::awaitTask(session.peer()->getStats())) {
    if (report.type == QLatin1String("media-source"))
      return report.values.value(QStringLiteral("audioLevel")).toDouble();
  }
  return -1;
}

TEST_F(JanusGroupCallTest, AudioBridgeMixesOurToneToTheRoomAndTheRoomToUsUnderItsMappedSource) {
  JanusRig rig(JanusPlugin::AudioBridge);
  const QString started = rig.start();
  ASSERT_TRUE(started.isEmpty()) << started.toStdString();
  test::JanusClient speaker(*rig.api, 660.0);
  test::awaitTask(speaker.publish(JanusPlugin::AudioBridge, false, kSpeakerVolume), kTimeoutMs);

  std::shared_ptr<GroupCallSession> session;
  ASSERT_NO_THROW(session = rig.joinSpeaking()) << rig.why().toStdString();
  ASSERT_TRUE(rig.waitFor([&] { return JanusRig::connected(session->peer()) && speaker.connected(); }))
      << rig.why().toStdString();

  // The room's mix for the other participant is our tone, at the level we send it.
  EXPECT_TRUE(rig.waitFor([&] {
    return sendingLevel(*session) > kHeard &&
           nearLevel(FakeMediaServer::levelOf(speaker.peer(), std::nullopt), sendingLevel(*session));
  })) << FakeMediaServer::levelOf(speaker.peer(), std::nullopt)
      << " " << sendingLevel(*session);
  // Janus reads our level from the audio-level header extension the join announced, and tells
  // the room we talk.
  EXPECT_TRUE(rig.waitFor([&] {
    for (const Json& event : rig.api->events()) {
      const Json data = event.value("plugindata", Json::object()).value("data", Json::object());
      if (data.value("audiobridge", "") == "talking" && data.value("id", std::int64_t{0}) == rig.shim->publisher())
        return true;
    }
    return false;
  })) << rig.why().toStdString();

  // The mix for us comes under Janus's own source; the participant list maps it.
  const std::int64_t mix = rig.shim->sendingSsrc();
  ASSERT_NE(mix, 0) << "Janus's answer announces no source of its own";
  rig.apply(updateParticipant(kCall, {.userId = kSpeaker, .audioSourceId = mix}));
  test::awaitTask(session->settled(), kTimeoutMs);
  EXPECT_EQ(session->ssrcByMid().size(), 1);
  EXPECT_TRUE(rig.waitFor([&] {
    return nearLevel(FakeMediaServer::levelOf(session->peer(), mix), kToneRms * kSpeakerVolume);
  })) << FakeMediaServer::levelOf(session->peer(), mix);
  EXPECT_TRUE(rig.waitFor(
      [&] {
        for (const Json& report : rig.requests("setGroupCallParticipantIsSpeaking")) {
          if (report.value("audio_source", std::int64_t{0}) == mix && report.value("is_speaking", false)) return true;
        }
        return false;
      },
      kTimeoutMs, GroupCallSession::kLevelPollInterval));
  EXPECT_TRUE(session->joined());
  EXPECT_EQ(rig.shim->joins(), 1);
  test::awaitTask(session->leave(), kTimeoutMs);
}

TEST_F(JanusGroupCallTest, VideoRoomCarriesOurPublishedToneToASubscriber) {
  JanusRig rig(JanusPlugin::VideoRoom);
  const QString started = rig.start();
  ASSERT_TRUE(started.isEmpty()) << started.toStdString();
  std::shared_ptr<GroupCallSession> session;
  ASSERT_NO_THROW(session = rig.joinSpeaking()) << rig.why().toStdString();
  ASSERT_TRUE(rig.waitFor([&] {
    return JanusRig::connected(session->peer()) && rig.api->webrtcUp(rig.shim->handle());
  })) << rig.why().toStdString();
  ASSERT_NE(rig.shim->publisher(), 0);

  test::JanusClient listener(*rig.api, 660.0);
  test::awaitTask(listener.subscribe(rig.shim->publisher()), kTimeoutMs);
  ASSERT_TRUE(rig.waitFor([&] { return listener.connected(); })) << rig.why().toStdString();
  EXPECT_TRUE(rig.waitFor([&] {
    return sendingLevel(*session) > kHeard &&
           nearLevel(FakeMediaServer::levelOf(listener.peer(), std::nullopt), sendingLevel(*session));
  })) << FakeMediaServer::levelOf(listener.peer(), std::nullopt)
      << " " << sendingLevel(*session);
  test::awaitTask(session->leave(), kTimeoutMs);
}

// Two participants made of the engine's peer connection publish a camera and a tone each
// (the engine offers, Janus answers) and watch each other (Janus offers, the engine answers):
// frames and sound pass Janus's forwarding both ways, each tone at its own level.
TEST_F(JanusGroupCallTest, VideoRoomForwardsEachPublishersCameraAndToneToTheOther) {
  JanusRig rig(JanusPlugin::VideoRoom);
  const QString started = rig.start();
  ASSERT_TRUE(started.isEmpty()) << started.toStdString();
  struct Side {
    double volume;
    std::unique_ptr<test::JanusClient> publisher;
    std::int64_t feed = 0;
    std::unique_ptr<test::JanusClient> viewer;  // of the other side
    std::unique_ptr<webrtc::VideoRenderer> renderer;
  };
  Side sides[2] = {{kSpeakerVolume, {}}, {kSpeakerVolume * 0.6, {}}};
  for (Side& side : sides) {
    side.publisher = std::make_unique<test::JanusClient>(*rig.api, 660.0);
    side.feed = test::awaitTask(side.publisher->publish(JanusPlugin::VideoRoom, true, side.volume), kTimeoutMs);
  }
  ASSERT_TRUE(rig.waitFor([&] {
    return rig.api->webrtcUp(sides[0].publisher->handle()) && rig.api->webrtcUp(sides[1].publisher->handle());
  })) << rig.why().toStdString();
  for (int i = 0; i < 2; ++i) {
    Side& side = sides[i];
    side.viewer = std::make_unique<test::JanusClient>(*rig.api, 440.0);
    test::awaitTask(side.viewer->subscribe(sides[1 - i].feed), kTimeoutMs);
    side.renderer = side.viewer->engine().createRenderer();
  }
  for (int i = 0; i < 2; ++i) {
    Side& side = sides[i];
    const double expected = kToneRms * sides[1 - i].volume;
    SCOPED_TRACE(i);
    ASSERT_TRUE(rig.waitFor([&] { return side.viewer->connected(); })) << rig.why().toStdString();
    ASSERT_TRUE(rig.waitFor([&] {
      for (const auto& stream : side.viewer->remoteStreams()) {
        if (!stream->videoTracks().empty()) {
          if (side.renderer->stream() != stream) side.renderer->setStream(stream);
          return true;
        }
      }
      return false;
    }));
    EXPECT_TRUE(rig.waitFor([&] { return side.renderer->framesShown() >= 5; })) << side.renderer->framesShown();
    EXPECT_FALSE(side.renderer->frame().isNull());
    EXPECT_TRUE(rig.waitFor([&] {
      return nearLevel(FakeMediaServer::levelOf(side.viewer->peer(), std::nullopt), expected);
    })) << FakeMediaServer::levelOf(side.viewer->peer(), std::nullopt)
        << " for " << expected;
  }
  for (Side& side : sides) side.renderer->release();
}

}  // namespace
}  // namespace norvel::calls
