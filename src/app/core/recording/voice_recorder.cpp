/*
 * Turns input levels into the small integers of a voice note's waveform.
 */
#include "app/core/recording/voice_recorder.h"

#include <algorithm>
#include <cmath>

namespace norvel {

VoiceRecorder::~VoiceRecorder() = default;

int amplitudeSample(double dbfs) {
  if (std::isnan(dbfs)) return 0;
  // -25 dBFS scales to 0.5, and 15.5 rounds to 16.
  const double scaled = std::clamp((dbfs + 50.0) / 50.0, 0.0, 1.0);
  return static_cast<int>(std::lround(scaled * 31.0));
}

std::vector<std::int64_t> voiceWaveform(const std::vector<int>& samples) {
  std::vector<std::int64_t> values;
  const std::size_t n = samples.size();
  if (n == 0) return values;
  values.reserve(100);
  // Multiplying first keeps the fraction: with 250 samples, i = 99 reads index 247.
  for (std::size_t i = 0; i < 100; ++i) values.push_back(samples[i * n / 100]);
  return values;
}

}  // namespace norvel
