#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace norvel::webrtc {

class MediaStream;
class PeerConnection;
class VideoRenderer;

// The WebRTC media engine as the program sees it: captures, peer connections and the renderers
// of their video. The engine itself (one GStreamer pipeline that holds the captures, every
// connection's webrtcbin and the loudspeaker) lives in the call media module
// (call_media_engine.so, call_media_module.h), loaded when the first call needs it, so that the
// program starts without GStreamer; this header and the ones of the other engine classes are
// all the two sides share.
//
// Made and owned on the UI thread by whoever runs calls; it must outlive the connections,
// streams and renderers made from it (they turn inert when it is gone). Every event of the
// engine reaches the UI thread by queued call.
class MediaEngine : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~MediaEngine() override;

  // Captures what `constraints` ask for: the microphone through echo cancellation, noise
  // suppression and gain control as asked, the camera facing the asked way. Fails with
  // WebRtcError when a device is missing.
  virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) = 0;

  virtual std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) = 0;
  // A renderer of this engine's video, showing nothing until given a stream.
  virtual std::unique_ptr<VideoRenderer> createRenderer() = 0;

  // The speakerphone switch of the audio routing. A desktop has one audio output, so the
  // setting is kept for the call screens and changes no routing.
  virtual QCoro::Task<void> setSpeakerphoneOn(bool on) = 0;
  virtual bool speakerphoneOn() const = 0;

  // For diagnostics and tests: the elements in the pipeline and the loudspeaker mixer's inputs
  // (one for the silence, one for each playing remote audio track).
  virtual int elementCount() const = 0;
  virtual int loudspeakerInputs() const = 0;
};

}  // namespace norvel::webrtc
