// Group call media under real traffic: speakers the participant list has not mapped yet,
// a receive path that fails, and joins, leaves and speaker changes while audio flows. One
// account on the stand-in, the fake media server answering its joins, audio over 127.0.0.1.

#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/state/calls/group_call_rig.h"
#include "support/log_capture.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace norvel::calls {
namespace {

using test::FakeMediaServer;
using test::GroupCallRig;
using test::kCall;
using test::kGroupCallTimeoutMs;
using test::ParticipantFields;
using test::updateGroupCall;
using test::updateParticipant;

constexpr double kHeard = 0.05;
// Enough packets that webrtcbin has seen the source (about half a second of Opus).
constexpr double kSomePackets = 25;

bool heard(GroupCallRig& rig, const GroupCallSession& session, std::int64_t ssrc) {
  return rig.waitFor([&] { return FakeMediaServer::levelOf(session.peer(), ssrc) > kHeard; });
}

bool sent(GroupCallRig& rig, std::int64_t ssrc) {
  const double start = rig.server.packetsSent(ssrc);
  return rig.waitFor([&] { return rig.server.packetsSent(ssrc) > std::max(start, 0.0) + kSomePackets; });
}

// The server sends its main speaker and one voice the participant list may never announce.
struct UnknownSourceCase {
  const char* name;
  bool mainOn;          // the main speaker plays from the join on, and the list maps them
  bool extraFromStart;  // the unannounced voice plays from the join on, else once the main one is heard
  bool mainLeaves;      // then the main speaker leaves the list
  bool announceExtra;   // then the list maps the extra voice
};

const UnknownSourceCase kUnknownSourceCases[] = {
    {"before a mapped one", true, true, false, false},
    {"after a mapped one", true, false, false, false},
    {"instead of a mapped one", false, true, false, true},
    {"in the section a leaver freed", true, true, true, true},
};

class UnknownSourceTest : public testing::TestWithParam<UnknownSourceCase> {};

TEST_P(UnknownSourceTest, AnUnannouncedSourceNeverStopsTheMappedOneAndPlaysOnceMapped) {
  const UnknownSourceCase& c = GetParam();
  GroupCallRig rig;
  rig.server.setExtraVoices(1);
  rig.server.setVoiceOn(-1, c.mainOn);
  rig.server.setVoiceOn(0, c.extraFromStart);
  test::LogCapture log;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.connected(); }));
  const std::int64_t main = rig.server.sendingSsrc();
  const std::int64_t extra = rig.server.extraSsrc(0);
  ASSERT_NE(extra, 0);
  // Unmapped packets reach the client before anything is mapped.
  ASSERT_TRUE(sent(rig, c.mainOn ? main : extra));

  QString mainSection;
  if (c.mainOn) {
    rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = main}));
    test::awaitTask(session->settled(), kGroupCallTimeoutMs);
    EXPECT_TRUE(heard(rig, *session, main)) << FakeMediaServer::levelOf(session->peer(), main);
    mainSection = session->ssrcByMid().key(main);
  }
  if (!c.extraFromStart) {
    rig.server.setVoiceOn(0, true);
    ASSERT_TRUE(sent(rig, extra));
  }
  if (c.mainLeaves) rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = main, .order = ""}));
  if (c.announceExtra) {
    rig.apply(updateParticipant(kCall, {.userId = 301, .audioSourceId = extra}));
    test::awaitTask(session->settled(), kGroupCallTimeoutMs);
    EXPECT_TRUE(heard(rig, *session, extra)) << FakeMediaServer::levelOf(session->peer(), extra);
    if (c.mainLeaves) {
      EXPECT_EQ(session->ssrcByMid().key(extra), mainSection);
    }
  }
  if (c.mainOn && !c.mainLeaves) {
    ASSERT_TRUE(sent(rig, extra));
    EXPECT_TRUE(heard(rig, *session, main)) << FakeMediaServer::levelOf(session->peer(), main);
  }
  EXPECT_TRUE(session->joined());
  EXPECT_EQ(rig.server.joins(), 1);
  EXPECT_FALSE(log.contains("webrtc media error"));
  EXPECT_FALSE(log.contains("group call media failed"));
}

INSTANTIATE_TEST_SUITE_P(GroupCallSession, UnknownSourceTest, testing::ValuesIn(kUnknownSourceCases),
                         [](const testing::TestParamInfo<UnknownSourceCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Each speaker plays the same tone at its own amplitude; what the client decodes under each
// source must come out at that speaker's level, so a source played in another's section, two
// sources mixed into one chain or a speaker not heard at all shows as a wrong level.
class RealSpeakersTest : public testing::TestWithParam<int> {};

// The level (RMS, 0 to 1) of speaker `index`: the captured sine (amplitude 0.5) scaled by a
// volume that falls by 0.7 per speaker, so neighbours differ by more than Opus changes a level.
constexpr double kToneRms = 0.5 / 1.4142135623730951;
constexpr double kVolumeStep = 0.7;
double speakerVolume(int index) { return 0.9 * std::pow(kVolumeStep, index); }
// Within this share of its own level a speaker is told from its neighbours (0.7 apart).
constexpr double kLevelTolerance = 0.15;

TEST_P(RealSpeakersTest, EachSpeakerIsHeardUnderItsOwnSourceAtItsOwnLevel) {
  const int speakers = GetParam();
  GroupCallRig rig;
  rig.server.setExtraVoices(speakers - 1);
  for (int i = 0; i < speakers; ++i) rig.server.setVoiceVolume(i - 1, speakerVolume(i));
  test::LogCapture log;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.connected(); }));
  std::vector<std::int64_t> sources{rig.server.sendingSsrc()};
  for (int i = 0; i + 1 < speakers; ++i) sources.push_back(rig.server.extraSsrc(i));
  ASSERT_EQ(std::set<std::int64_t>(sources.begin(), sources.end()).size(), sources.size());
  for (int i = 0; i < speakers; ++i) {
    rig.apply(updateParticipant(kCall, {.userId = 300 + i, .audioSourceId = sources[static_cast<std::size_t>(i)]}));
  }
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  ASSERT_EQ(session->ssrcByMid().size(), static_cast<qsizetype>(speakers));

  std::vector<double> levels(sources.size(), -1);
  const auto measure = [&] {
    for (std::size_t i = 0; i < sources.size(); ++i) levels[i] = FakeMediaServer::levelOf(session->peer(), sources[i]);
  };
  const auto expected = [](std::size_t i) { return kToneRms * speakerVolume(static_cast<int>(i)); };
  const bool settledLevels = rig.waitFor([&] {
    measure();
    for (std::size_t i = 0; i < levels.size(); ++i) {
      if (std::abs(levels[i] - expected(i)) > kLevelTolerance * expected(i)) return false;
    }
    return true;
  });
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_NEAR(levels[i], expected(i), kLevelTolerance * expected(i)) << "speaker " << i << " of " << speakers;
  }
  EXPECT_TRUE(settledLevels);
  EXPECT_EQ(rig.server.joins(), 1);
  EXPECT_FALSE(log.contains("webrtc media error"));
  EXPECT_FALSE(log.contains("group call media failed"));
}

INSTANTIATE_TEST_SUITE_P(GroupCallSession, RealSpeakersTest, testing::Values(1, 3, 8),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "_speakers";
                         });

// The last speaking report the session sent for `source`: 1 speaking, 0 silent, -1 none yet.
int lastSpeakingReport(const GroupCallRig& rig, std::int64_t source) {
  int last = -1;
  for (const test::Json& report : rig.requests("setGroupCallParticipantIsSpeaking")) {
    if (report.value("audio_source", std::int64_t{-1}) == source) last = report.value("is_speaking", false) ? 1 : 0;
  }
  return last;
}

// A speaker whose packets stop (a client that went quiet, a lost link) leaves no decoded audio
// behind: what was last heard of them must not keep them speaking.
TEST(GroupCallSession, ASpeakerWhosePacketsStopIsReportedSilent) {
  GroupCallRig rig;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.connected(); }));
  const std::int64_t main = rig.server.sendingSsrc();
  rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = main}));
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  const auto reported = [&](int state) {
    return rig.waitFor([&] {
      rig.accounts.clock.advance(GroupCallSession::kLevelPollInterval);
      return lastSpeakingReport(rig, main) == state;
    });
  };
  ASSERT_TRUE(reported(1));
  rig.server.setVoiceOn(-1, false);
  EXPECT_TRUE(reported(0)) << FakeMediaServer::levelOf(session->peer(), main);
  EXPECT_LE(FakeMediaServer::levelOf(session->peer(), main), GroupCallSession::kSpeakingLevel);
  rig.server.setVoiceOn(-1, true);
  EXPECT_TRUE(reported(1));
}

GstElement* findWebrtcbin(webrtc::MediaEngine& engine) {
  GstElement* found = nullptr;
  GstIterator* children = gst_bin_iterate_elements(GST_BIN(static_cast<webrtc::gst::MediaEngine&>(engine).pipeline()));
  GValue item = G_VALUE_INIT;
  while (!found && gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
    auto* child = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(child);
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "webrtcbin") == 0) found = GST_ELEMENT(gst_object_ref(child));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(children);
  return found;
}

TEST(GroupCallSession, AReceivePathErrorRejoinsWithOneLineAndTheServerIsHeardAgain) {
  GroupCallRig rig;
  test::LogCapture log;
  const auto session = rig.join();
  ASSERT_TRUE(session);
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.connected(); }));
  GstElement* webrtc = findWebrtcbin(rig.service->engine());
  ASSERT_NE(webrtc, nullptr);
  GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "Internal data stream error.");
  gst_element_post_message(webrtc, gst_message_new_error(GST_OBJECT(webrtc), error, "receive path"));
  g_error_free(error);
  gst_object_unref(webrtc);

  ASSERT_TRUE(rig.waitFor([&] { return rig.server.joins() == 2 && session->joined(); }));
  EXPECT_EQ(rig.requests("joinVideoChat").size(), 2u);
  EXPECT_TRUE(log.contains("group call media failed, rejoining: "));
  EXPECT_FALSE(log.contains("webrtc media error"));
  rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = rig.server.sendingSsrc()}));
  test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  EXPECT_TRUE(heard(rig, *session, rig.server.sendingSsrc()));
}

// Fails a hang at once: a step that makes no progress for kStall (a join takes well under a
// second) aborts the test binary with the step's name, rather than waiting for the suite's
// timeout.
class Watchdog {
 public:
  static constexpr auto kStall = std::chrono::seconds(15);

  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void step(const char* what, int cycle) {
    std::lock_guard lock(mutex_);
    what_ = what;
    cycle_ = cycle;
    ++steps_;
    wake_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      const long seen = steps_;
      if (!wake_.wait_for(lock, kStall, [&] { return done_ || steps_ != seen; })) {
        std::fprintf(stderr, "hang: no progress for %llds in \"%s\", cycle %d\n",
                     static_cast<long long>(kStall.count()), what_, cycle_);
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;      // guarded by mutex_
  long steps_ = 0;         // guarded by mutex_
  const char* what_ = "";  // guarded by mutex_
  int cycle_ = 0;          // guarded by mutex_
  std::thread thread_;
};

// The counts keep the test near 20 s on a loaded machine; each cycle has audio flowing both
// ways when it ends.
constexpr int kJoinCycles = 40;
constexpr int kSpeakerCycles = 200;

TEST(GroupCallChurn, JoinsLeavesAndSpeakerChangesWhileAudioFlowsNeitherHangNorLeaveElementsBehind) {
  GroupCallRig rig;
  Watchdog watchdog;
  webrtc::MediaEngine& engine = rig.service->engine();
  const int elements = engine.elementCount();
  const int mixerInputs = engine.loudspeakerInputs();

  for (int cycle = 0; cycle < kJoinCycles; ++cycle) {
    watchdog.step("join", cycle);
    const auto session = rig.join();
    ASSERT_TRUE(session) << cycle;
    rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = rig.server.sendingSsrc()}));
    rig.apply(updateParticipant(kCall, rig.me()));
    watchdog.step("unmute", cycle);
    test::awaitTask(session->toggleMute(), kGroupCallTimeoutMs);
    watchdog.step("audio both ways", cycle);
    ASSERT_TRUE(rig.waitFor([&] {
      return FakeMediaServer::levelOf(session->peer(), rig.server.sendingSsrc()) > kHeard &&
             rig.server.inboundLevel() > kHeard;
    })) << cycle;
    watchdog.step("leave", cycle);
    test::awaitTask(rig.service->leaveVideoChat(), kGroupCallTimeoutMs);
    ASSERT_TRUE(session->disposed()) << cycle;
  }

  watchdog.step("join for speakers", 0);
  const auto session = rig.join();
  ASSERT_TRUE(session);
  const std::int64_t main = rig.server.sendingSsrc();
  rig.apply(updateParticipant(kCall, {.userId = 300, .audioSourceId = main}));
  for (int cycle = 0; cycle < kSpeakerCycles; ++cycle) {
    watchdog.step("speaker joins", cycle);
    const ParticipantFields speaker{.userId = 400 + cycle, .audioSourceId = 5000 + cycle};
    rig.apply(updateParticipant(kCall, speaker));
    test::awaitTask(session->settled(), kGroupCallTimeoutMs);
    ASSERT_TRUE(session->ssrcByMid().key(5000 + cycle).size() > 0) << cycle;
    watchdog.step("speaker leaves", cycle);
    ParticipantFields leaver = speaker;
    leaver.order = "";
    rig.apply(updateParticipant(kCall, leaver));
    test::awaitTask(session->settled(), kGroupCallTimeoutMs);
  }
  watchdog.step("audio after the speakers", 0);
  // One section for the main speaker and one the changing speakers took in turn.
  EXPECT_EQ(rig.transceivers(*session), 3u);
  EXPECT_TRUE(heard(rig, *session, main)) << FakeMediaServer::levelOf(session->peer(), main);
  watchdog.step("last leave", 0);
  test::awaitTask(rig.service->leaveVideoChat(), kGroupCallTimeoutMs);

  EXPECT_EQ(engine.elementCount(), elements);
  EXPECT_EQ(engine.loudspeakerInputs(), mixerInputs);
}

}  // namespace
}  // namespace norvel::calls
