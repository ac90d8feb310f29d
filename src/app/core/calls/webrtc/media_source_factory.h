#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QSize>

typedef struct _GstElement GstElement;

namespace norvel::webrtc {

// Makes the elements at the two ends of the media: the microphone, the cameras and the audio
// output. The engine owns its factory and calls it on the UI thread; each call returns a new
// floating element (or nullptr when the device is missing) that the engine adds to its
// pipeline. The machine's devices and the test signals are the call media module's
// (gst/media_source_factory.h); a caller that has none asks the module for the devices.
class MediaSourceFactory {
 public:
  virtual ~MediaSourceFactory() = default;

  virtual GstElement* createMicrophone() = 0;
  // Cameras are numbered from 0; `index` is below cameraCount().
  virtual int cameraCount() = 0;
  virtual GstElement* createCamera(int index) = 0;
  // The index of the first camera that faces `mode`, or 0 when none is known to.
  virtual int cameraFacing(FacingMode mode) = 0;
  virtual GstElement* createAudioOutput() = 0;
  // The frame size cameras are scaled to before encoding.
  virtual QSize captureSize() { return {640, 480}; }
};

}  // namespace norvel::webrtc
