#pragma once

#include "app/core/calls/webrtc/media_engine.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

typedef struct _GstElement GstElement;

namespace norvel::webrtc {
class MediaSourceFactory;
namespace detail {
class UiRelay;
struct TrackCore;
}  // namespace detail
}  // namespace norvel::webrtc

namespace norvel::webrtc::gst {

// The WebRTC media engine of the call media module: one GStreamer pipeline that holds the captures, every peer
// connection's webrtcbin and the loudspeaker path (a mixer of all remote audio feeding the
// audio output and, for each microphone, the far-end probe of its echo canceller).
//
// Created and owned on the UI thread by whoever runs calls; it must outlive the connections,
// streams and renderers made from it (they turn inert when it is gone). GStreamer works on its
// own threads; nothing of theirs touches application state: every event reaches the UI thread
// by queued call on a QObject living there.
class MediaEngine final : public webrtc::MediaEngine {
  Q_OBJECT

 public:
  explicit MediaEngine(std::unique_ptr<MediaSourceFactory> sources, QObject* parent = nullptr);
  ~MediaEngine() override;

  // Captures what `constraints` ask for: the microphone through echo cancellation, noise
  // suppression and gain control as asked, the camera facing the asked way. Fails with
  // WebRtcError when a device is missing.
  QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;

  std::unique_ptr<webrtc::PeerConnection> createPeerConnection(const RtcConfiguration& configuration) override;
  std::unique_ptr<webrtc::VideoRenderer> createRenderer() override;

  // The speakerphone switch of the audio routing. A desktop has one audio output, so the
  // setting is kept for the call screens and changes no routing.
  QCoro::Task<void> setSpeakerphoneOn(bool on) override;
  bool speakerphoneOn() const override { return speakerphoneOn_; }

  // For the layer's own classes.
  GstElement* pipeline() const { return pipeline_; }
  MediaSourceFactory& sources() { return *sources_; }
  void stopTrack(detail::TrackCore& core);
  void switchCamera(detail::TrackCore& core, int index);
  // Feeds a remote audio track into the loudspeaker mixer.
  void connectToLoudspeaker(detail::TrackCore& core);
  const std::shared_ptr<detail::UiRelay>& relay() const { return relay_; }
  // For diagnostics and tests: the elements in the pipeline and the loudspeaker mixer's inputs
  // (one for the silence, one for each playing remote audio track).
  int elementCount() const override;
  int loudspeakerInputs() const override;

 private:
  std::shared_ptr<detail::TrackCore> captureMicrophone(const AudioConstraints& constraints);
  std::shared_ptr<detail::TrackCore> captureCamera(int index);

  std::unique_ptr<MediaSourceFactory> sources_;
  GstElement* pipeline_ = nullptr;
  GstElement* mixer_ = nullptr;
  GstElement* farEnd_ = nullptr;  // the loudspeaker's tee, feeding the output and the echo probes
  int engineNumber_ = 0;          // makes the probes' names unique in the process
  int probeCounter_ = 0;
  std::shared_ptr<detail::UiRelay> relay_;
  bool speakerphoneOn_ = false;
};

// A track of the engine over its media side.
class MediaStreamTrack final : public webrtc::MediaStreamTrack {
 public:
  MediaStreamTrack(MediaEngine* engine, std::shared_ptr<detail::TrackCore> core);
  ~MediaStreamTrack() override;

  QString id() const override;
  MediaKind kind() const override;
  bool isRemote() const override;
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;
  bool stopped() const override;
  void stop() override;
  QCoro::Task<void> switchCamera() override;

  const std::shared_ptr<detail::TrackCore>& core() const { return core_; }

 private:
  QPointer<MediaEngine> engine_;
  std::shared_ptr<detail::TrackCore> core_;
  bool enabled_ = true;
};

// The media side of a track this engine made.
const std::shared_ptr<detail::TrackCore>& coreOf(const webrtc::MediaStreamTrack& track);

}  // namespace norvel::webrtc::gst
