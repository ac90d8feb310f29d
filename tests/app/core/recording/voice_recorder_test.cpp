#include "app/core/recording/voice_recorder.h"

#include "app/core/calls/webrtc/media_source_factory.h"
#include "app/core/recording/recording_files.h"
#include "media_format.h"
#include "support/await_task.h"
#include "support/button_mouse.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace norvel {
namespace {

// A machine without a microphone.
class NoMicrophone final : public webrtc::TestSourceFactory {
 public:
  GstElement* createMicrophone() override { return nullptr; }
};

using testing::spinUntil;

TEST(VoiceRecorder, TheToneRecordsAsMonoAacAtItsLevel) {
  QTemporaryDir root;
  const auto path = newRecordingFile(root.filePath(QStringLiteral("recordings")), QStringLiteral(".m4a"));
  ASSERT_TRUE(path);
  VoiceRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
  std::vector<int> samples;
  recorder.setOnLevel([&](double level) { samples.push_back(amplitudeSample(level)); });
  ASSERT_TRUE(test::awaitTask(recorder.start(*path)));
  ASSERT_TRUE(spinUntil([&] { return samples.size() >= 8; }));
  const auto stopped = test::awaitTask(recorder.stop());
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, *path);
  EXPECT_FALSE(recorder.running());

  // The test tone is a sine of amplitude 0.5: -9 dBFS RMS. The first report may cover the
  // start of the stream, so the rest are held to it.
  for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_NEAR(samples[i], 25, 1) << "sample " << i;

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
  EXPECT_FALSE(test::awaitTask(recorder.stop()));
}

TEST(VoiceRecorder, AnUnwritableFileFailsToStart) {
  VoiceRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
  EXPECT_FALSE(test::awaitTask(recorder.start(QStringLiteral("/nonexistent/folder/x.m4a"))));
  EXPECT_FALSE(recorder.running());
}

TEST(VoiceSamples, LevelsBecomeSamplesOfFiveBits) {
  const std::vector<std::pair<double, int>> cases{
      {-120.0, 0}, {-50.0, 0}, {-49.0, 1}, {-25.0, 16}, {-9.03, 25}, {0.0, 31}, {3.0, 31}, {std::nan(""), 0}};
  for (const auto& [level, sample] : cases) EXPECT_EQ(amplitudeSample(level), sample) << level;
}

TEST(VoiceSamples, TheWaveformHoldsAHundredValuesSpreadOverTheSamples) {
  std::vector<int> few(37);
  for (int i = 0; i < 37; ++i) few[i] = i;  // a sample's value is its index
  const auto repeated = voiceWaveform(few);
  ASSERT_EQ(repeated.size(), 100u);
  // Each of the 37 samples comes two or three times, in order.
  std::vector<int> seen(37, 0);
  for (std::size_t i = 0; i < 100; ++i) {
    ++seen[static_cast<std::size_t>(repeated[i])];
    if (i > 0) EXPECT_GE(repeated[i], repeated[i - 1]);
  }
  for (int count : seen) EXPECT_TRUE(count == 2 || count == 3) << count;

  std::vector<int> many(250);
  for (int i = 0; i < 250; ++i) many[i] = i;  // a sample's value is its index
  const auto thinned = voiceWaveform(many);
  ASSERT_EQ(thinned.size(), 100u);
  EXPECT_EQ((std::vector<std::int64_t>(thinned.begin(), thinned.begin() + 6)), (std::vector<std::int64_t>{0, 2, 5, 7, 10, 12}));
  EXPECT_EQ(thinned.back(), 247);

  EXPECT_TRUE(voiceWaveform({}).empty());
}

}  // namespace
}  // namespace norvel
