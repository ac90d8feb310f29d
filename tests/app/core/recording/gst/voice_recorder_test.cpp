/*
 * Runs the GStreamer voice recorder on artificial sources and checks the file it writes, the
 * levels it reports and the failure it names. A recording goes through start(), level reports and
 * stop(), and only then is the file opened with discoverFormat() to see what was encoded. Failures
 * are checked twice: once as a plain mapping from error domain and code, and once through a
 * recorder whose start() fails. The last tests need no pipeline, since they feed numbers straight
 * to amplitudeSample() and voiceWaveform().
 */
#include "app/core/recording/gst/voice_recorder.h"

#include "../media_format.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/recording_files.h"
#include "support/await_task.h"
#include "support/button_mouse.h"
#include "support/failing_microphone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace norvel {
namespace {

// The recorder over GStreamer.
using VoiceRecorder = gst::VoiceRecorder;

// A machine without a microphone.
class NoMicrophone final : public webrtc::TestSourceFactory {
 public:
  // A null element stands for the missing device; the rest of the test factory stays as it is.
  GstElement* createMicrophone() override { return nullptr; }
};

using testing::spinUntil;

TEST(VoiceRecorder, TheToneRecordsAsMonoAacAtItsLevel) {
  QTemporaryDir root;
  const auto path = newRecordingFile(root.filePath(QStringLiteral("recordings")), QStringLiteral(".m4a"));
  ASSERT_TRUE(path);
  VoiceRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
  std::vector<int> samples;
  // Set before start() so that reports from the very beginning are caught.
  recorder.setOnLevel([&](double level) { samples.push_back(amplitudeSample(level)); });
  ASSERT_TRUE(test::awaitTask(recorder.start(*path)));
  // Waits for a number of reports rather than a fixed time; with the first one left out, at least
  // seven are compared below.
  ASSERT_TRUE(spinUntil([&] { return samples.size() >= 8; }));
  const auto stopped = test::awaitTask(recorder.stop());
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, *path);
  EXPECT_FALSE(recorder.running());

  // The test tone is a sine of amplitude 0.5: -9 dBFS RMS. The first report may cover the
  // start of the stream, so the rest are held to it.
  for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_NEAR(samples[i], 25, 1) << "sample " << i;

  // Read only after stop() has completed, because the length checked below depends on the finished
  // file.
  const test::MediaFormat format = test::discoverFormat(*path);
  EXPECT_EQ(format.audio, "audio/mpeg/4");
  EXPECT_EQ(format.profile, "lc");
  EXPECT_EQ(format.rate, 48000);
  EXPECT_EQ(format.channels, 1);
  EXPECT_GT(format.seconds, 0.5);  // the index was written: the length is known
}

TEST(VoiceRecorder, NoMicrophoneFailsToStart) {
  QTemporaryDir root;
  VoiceRecorder recorder(std::make_shared<NoMicrophone>());
  EXPECT_FALSE(test::awaitTask(recorder.start(root.filePath(QStringLiteral("x.m4a")))));
  EXPECT_FALSE(recorder.running());
  // With nothing recorded, stop() completes with an empty result instead of a path.
  EXPECT_FALSE(test::awaitTask(recorder.stop()));
}

TEST(VoiceRecorder, AnUnwritableFileFailsToStart) {
  VoiceRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
  // The folder itself is missing, so the open fails whatever rights the user running the tests
  // has.
  EXPECT_FALSE(test::awaitTask(recorder.start(QStringLiteral("/nonexistent/folder/x.m4a"))));
  EXPECT_FALSE(recorder.running());
}

// Domain and code decide together. A failure to open for reading counts as a refused microphone,
// while a failure to open for writing is Other, since a microphone is only read from.
TEST(RecordingFailure, ResourceErrorsSayWhatFailed) {
  const struct {
    // GST_RESOURCE_ERROR and its siblings are calls that return a quark registered at run time, so
    // the table cannot be constexpr.
    GQuark domain;
    int code;
    RecordingFailure failure;
  } cases[] = {
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, RecordingFailure::NoDevice},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, RecordingFailure::Busy},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, RecordingFailure::Refused},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED, RecordingFailure::Refused},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_WRITE, RecordingFailure::Other},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, RecordingFailure::Other},
      // The same number in another domain is another error.
      {GST_CORE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, RecordingFailure::Other},
      {GST_STREAM_ERROR, GST_RESOURCE_ERROR_BUSY, RecordingFailure::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recordingFailureOf(c.domain, c.code), c.failure) << g_quark_to_string(c.domain) << ' ' << c.code;
  }
}

// The same reasons as seen by a caller: start() gives false and lastFailure() then tells why.
TEST(VoiceRecorder, AFailedStartSaysWhatFailed) {
  QTemporaryDir root;
  const QString file = root.filePath(QStringLiteral("x.m4a"));
  const struct {
    const char* name;
    std::shared_ptr<webrtc::MediaSourceFactory> sources;
    QString path;
    RecordingFailure failure;
  } cases[] = {
      {"no microphone", std::make_shared<NoMicrophone>(), file, RecordingFailure::NoDevice},
      {"a device that is gone", std::make_shared<testing::FailingMicrophone>(GST_RESOURCE_ERROR_NOT_FOUND), file,
       RecordingFailure::NoDevice},
      {"a device another program holds", std::make_shared<testing::FailingMicrophone>(GST_RESOURCE_ERROR_BUSY), file,
       RecordingFailure::Busy},
      {"a device the system refuses", std::make_shared<testing::FailingMicrophone>(GST_RESOURCE_ERROR_OPEN_READ), file,
       RecordingFailure::Refused},
      // The file sink reports its missing folder as a resource not found: not the microphone's.
      {"a file that cannot be written", std::make_shared<webrtc::TestSourceFactory>(),
       QStringLiteral("/nonexistent/folder/x.m4a"), RecordingFailure::Other},
  };
  // Each case gets a new recorder, so a reason left by an earlier case cannot make a later one
  // pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRecorder recorder(c.sources);
    EXPECT_FALSE(test::awaitTask(recorder.start(c.path)));
    EXPECT_EQ(recorder.lastFailure(), c.failure);
    EXPECT_FALSE(recorder.running());
  }
  VoiceRecorder working(std::make_shared<webrtc::TestSourceFactory>());
  // The first four cases were given this same path, so their failed starts must leave it usable.
  ASSERT_TRUE(test::awaitTask(working.start(file)));
  EXPECT_EQ(working.lastFailure(), RecordingFailure::None);
  EXPECT_TRUE(test::awaitTask(working.stop()));
}

TEST(VoiceSamples, LevelsBecomeSamplesOfFiveBits) {
  // The expected values fit 31 * (level + 50) / 50, rounded and held to 0..31: -25 gives 15.5 and
  // so 16, -9.03 gives 25.4 and so 25, and 3.0 stays at 31. NaN needs a case of its own because
  // converting it to int is undefined in C++.
  const std::vector<std::pair<double, int>> cases{{-120.0, 0}, {-50.0, 0}, {-49.0, 1}, {-25.0, 16},
                                                  {-9.03, 25}, {0.0, 31},  {3.0, 31},  {std::nan(""), 0}};
  for (const auto& [level, sample] : cases) EXPECT_EQ(amplitudeSample(level), sample) << level;
}

// The expected values fit a pick at index i * size / 100, rounded down, which repeats samples when
// there are fewer than a hundred and skips some when there are more.
TEST(VoiceSamples, TheWaveformHoldsAHundredValuesSpreadOverTheSamples) {
  std::vector<int> few(37);
  for (int i = 0; i < 37; ++i) few[i] = i;  // a sample's value is its index
  const auto repeated = voiceWaveform(few);
  ASSERT_EQ(repeated.size(), 100u);
  // Each of the 37 samples comes two or three times, in order.
  std::vector<int> seen(37, 0);
  for (std::size_t i = 0; i < 100; ++i) {
    // Works as an index because the values fed in are 0 to 36.
    ++seen[static_cast<std::size_t>(repeated[i])];
    if (i > 0) {
      EXPECT_GE(repeated[i], repeated[i - 1]);
    }
  }
  // 100 / 37 is about 2.7, so 26 samples come three times and 11 twice: 78 + 22 = 100. A count of
  // 0 would mean a lost sample.
  for (int count : seen) EXPECT_TRUE(count == 2 || count == 3) << count;

  // These values go past 31, so the waveform must pass samples on unchanged rather than limit them
  // to five bits.
  std::vector<int> many(250);
  for (int i = 0; i < 250; ++i) many[i] = i;  // a sample's value is its index
  const auto thinned = voiceWaveform(many);
  ASSERT_EQ(thinned.size(), 100u);
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::int64_t>(thinned.begin(), thinned.begin() + 6)),
            (std::vector<std::int64_t>{0, 2, 5, 7, 10, 12}));
  // The last pick is 99 * 250 / 100 = 247.5, rounded down, so samples 248 and 249 are not reached.
  EXPECT_EQ(thinned.back(), 247);

  EXPECT_TRUE(voiceWaveform({}).empty());
}

}  // namespace
}  // namespace norvel
