/*
 * Fills one constant table with functions that build the call engine, the device sources and both
 * recorders, and with the video length reader. The makers hand out raw pointers from new: the
 * engine takes over its sources, while the recorders share theirs with the caller.
 */
#include "app/core/recording/gst/linked_call_media.h"

#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/gst/video_length.h"
#include "app/core/recording/gst/video_note_recorder.h"
#include "app/core/recording/gst/voice_recorder.h"

namespace norvel::gst {

namespace {

// A null `sources` is replaced by a DeviceSourceFactory, so the engine always starts with a
// factory.
webrtc::MediaEngine* createEngine(std::unique_ptr<webrtc::MediaSourceFactory> sources) {
  if (!sources) sources = std::make_unique<webrtc::DeviceSourceFactory>();
  return new webrtc::gst::MediaEngine(std::move(sources));
}

webrtc::MediaSourceFactory* createDeviceSources() { return new webrtc::DeviceSourceFactory; }

norvel::VoiceRecorder* createVoiceRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent) {
  return new VoiceRecorder(std::move(sources), parent);
}

norvel::VideoNoteRecorder* createVideoNoteRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources,
                                                   QObject* parent) {
  return new VideoNoteRecorder(std::move(sources), parent);
}

}  // namespace

const webrtc::CallMediaModule& linkedCallMedia() {
  // Built on the first call and kept in static storage, so later calls give the same reference.
  static const webrtc::CallMediaModule module{
      .createEngine = createEngine,
      .createDeviceSources = createDeviceSources,
      .createVoiceRecorder = createVoiceRecorder,
      .createVideoNoteRecorder = createVideoNoteRecorder,
      .videoLengthMs = videoLengthMs,
      .error = {},
  };
  return module;
}

}  // namespace norvel::gst
