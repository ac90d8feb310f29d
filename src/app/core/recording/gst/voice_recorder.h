#pragma once

#include "app/core/async/completion.h"
#include "app/core/recording/gst/recording_failure.h"
#include "app/core/recording/voice_recorder.h"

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

}  // namespace norvel

namespace norvel::gst {

// The voice recorder of the call media module, over GStreamer.
class VoiceRecorder final : public norvel::VoiceRecorder {
 public:
  explicit VoiceRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent = nullptr);
  ~VoiceRecorder() override;

  QCoro::Task<bool> start(QString path) override;
  QCoro::Task<std::optional<QString>> stop() override;
  bool running() const override { return pipeline_ != nullptr; }
  // Why the last start() failed, once it completed; None after one that succeeded.
  RecordingFailure lastFailure() const override { return failure_; }

  // Receives the RMS level in dBFS of each 100 ms of input.
  void setOnLevel(std::function<void(double)> onLevel) override { onLevel_ = std::move(onLevel); }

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

}  // namespace norvel::gst
