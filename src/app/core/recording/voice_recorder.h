#pragma once

#include "app/core/async/completion.h"
#include "app/core/recording/recording_failure.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;

namespace norvel {

namespace webrtc {
class MediaSourceFactory;
namespace detail {
class UiRelay;
}
}  // namespace webrtc

// Records the microphone into an AAC-LC file in an MP4 container (48 kHz, mono, 64 kbit/s;
// no gain control, echo cancellation or noise suppression) and reports the input level every
// 100 ms. One recording at a time; UI thread only, the level reports included.
//
// start() completes once the pipeline runs (true) or failed (false: no microphone, a missing
// element, a device that refused; lastFailure() says which, and the details go to the debug
// log). stop() ends the stream and
// completes after the muxer wrote the file's index, so the file is whole; it gives the path,
// or nothing when no recording ran. Destroying the recorder drops a running recording at once,
// leaving its unfinished file behind for the caller to remove.
class VoiceRecorder final : public QObject {
 public:
  static constexpr int kBitRate = 64000;
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 1;
  static constexpr std::chrono::milliseconds kLevelInterval{100};

  explicit VoiceRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent = nullptr);
  ~VoiceRecorder() override;

  QCoro::Task<bool> start(QString path);
  QCoro::Task<std::optional<QString>> stop();
  bool running() const { return pipeline_ != nullptr; }
  // Why the last start() failed, once it completed; None after one that succeeded.
  RecordingFailure lastFailure() const { return failure_; }

  // Receives the RMS level in dBFS of each 100 ms of input.
  void setOnLevel(std::function<void(double)> onLevel) { onLevel_ = std::move(onLevel); }

 private:
  void fail(const std::string& why);
  void teardown();

  std::shared_ptr<webrtc::MediaSourceFactory> sources_;
  std::shared_ptr<webrtc::detail::UiRelay> relay_;
  GstElement* pipeline_ = nullptr;
  // Raised for each pipeline and at its end, so reports of an ended one are dropped.
  std::uint64_t generation_ = 0;
  QString path_;
  std::optional<Completer<bool>> starting_;
  std::optional<Completer<void>> ending_;
  std::function<void(double)> onLevel_;
  RecordingFailure failure_ = RecordingFailure::None;
};

// The amplitude sample 0..31 of a level in dBFS: -50 dBFS and below give 0, 0 dBFS gives 31.
int amplitudeSample(double dbfs);

// The 100 values of a voice note's waveform: value i is sample floor(i * n / 100) of the n
// samples, so few samples repeat and many are thinned out; no samples give no values.
std::vector<std::int64_t> voiceWaveform(const std::vector<int>& samples);

}  // namespace norvel
