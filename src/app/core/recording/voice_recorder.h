#pragma once

#include "app/core/recording/recording_failure.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace norvel {

// Records the microphone into an AAC-LC file in an MP4 container (48 kHz, mono, 64 kbit/s;
// no gain control, echo cancellation or noise suppression) and reports the input level every
// 100 ms. One recording at a time; UI thread only, the level reports included. Made by the
// call media module (webrtc/call_media_module.h: createVoiceRecorder), which records over
// GStreamer.
//
// start() completes once the recording runs (true) or failed (false: no microphone, a missing
// element, a device that refused; lastFailure() says which, and the details go to the debug
// log). stop() ends the stream and completes after the muxer wrote the file's index, so the
// file is whole; it gives the path, or nothing when no recording ran. Destroying the recorder
// drops a running recording at once, leaving its unfinished file behind for the caller to
// remove.
class VoiceRecorder : public QObject {
 public:
  static constexpr int kBitRate = 64000;
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 1;
  static constexpr std::chrono::milliseconds kLevelInterval{100};

  using QObject::QObject;
  ~VoiceRecorder() override;

  virtual QCoro::Task<bool> start(QString path) = 0;
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  virtual bool running() const = 0;
  // Why the last start() failed, once it completed; None after one that succeeded.
  virtual RecordingFailure lastFailure() const = 0;
  // Receives the RMS level in dBFS of each 100 ms of input.
  virtual void setOnLevel(std::function<void(double)> onLevel) = 0;
};

// The amplitude sample 0..31 of a level in dBFS: -50 dBFS and below give 0, 0 dBFS gives 31.
int amplitudeSample(double dbfs);
// The 100 values of a voice note's waveform: value i is sample floor(i * n / 100) of the n
// samples, so few samples repeat and many are thinned out; no samples give no values.
std::vector<std::int64_t> voiceWaveform(const std::vector<int>& samples);

}  // namespace norvel
