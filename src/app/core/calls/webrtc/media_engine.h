#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

typedef struct _GstElement GstElement;

namespace norvel::webrtc {

class MediaSourceFactory;
class MediaStream;
class MediaStreamTrack;
class PeerConnection;
namespace detail {
class UiRelay;
struct TrackCore;
}  // namespace detail

// The WebRTC media engine: one GStreamer pipeline that holds the captures, every peer
// connection's webrtcbin and the loudspeaker path (a mixer of all remote audio feeding the
// audio output and, for each microphone, the far-end probe of its echo canceller).
//
// Created and owned on the UI thread by whoever runs calls; it must outlive the connections,
// streams and renderers made from it (they turn inert when it is gone). GStreamer works on its
// own threads; nothing of theirs touches application state: every event reaches the UI thread
// by queued call on a QObject living there.
class MediaEngine : public QObject {
  Q_OBJECT

 public:
  explicit MediaEngine(std::unique_ptr<MediaSourceFactory> sources, QObject* parent = nullptr);
  ~MediaEngine() override;

  // Captures what `constraints` ask for: the microphone through echo cancellation, noise
  // suppression and gain control as asked, the camera facing the asked way. Fails with
  // WebRtcError when a device is missing.
  QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints);

  std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration);

  // The speakerphone switch of the audio routing. A desktop has one audio output, so the
  // setting is kept for the call screens and changes no routing.
  QCoro::Task<void> setSpeakerphoneOn(bool on);
  bool speakerphoneOn() const { return speakerphoneOn_; }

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
  int elementCount() const;
  int loudspeakerInputs() const;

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

}  // namespace norvel::webrtc
