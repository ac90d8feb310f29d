#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QSize>
#include <QString>

#include <memory>

typedef struct _GstElement GstElement;

namespace norvel::webrtc {

// Makes the elements at the two ends of the media: the microphone, the cameras and the audio
// output. The engine owns its factory and calls it on the UI thread; each call returns a new
// floating element (or nullptr when the device is missing) that the engine adds to its
// pipeline. Tests inject TestSourceFactory, since a build machine has neither microphone nor
// camera.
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

// The machine's devices: the default microphone and audio output, the cameras that the
// device monitor lists.
class DeviceSourceFactory : public MediaSourceFactory {
 public:
  GstElement* createMicrophone() override;
  int cameraCount() override;
  GstElement* createCamera(int index) override;
  int cameraFacing(FacingMode mode) override;
  GstElement* createAudioOutput() override;
};

// Live test signals: a sine tone for the microphone, moving patterns for `cameras` cameras
// (each a different pattern, so a switch is visible), and an output that discards the sound.
class TestSourceFactory : public MediaSourceFactory {
 public:
  explicit TestSourceFactory(int cameras = 2, double toneHz = 440.0) : cameras_(cameras), toneHz_(toneHz) {}

  GstElement* createMicrophone() override;
  int cameraCount() override { return cameras_; }
  GstElement* createCamera(int index) override;
  int cameraFacing(FacingMode mode) override { return mode == FacingMode::Environment && cameras_ > 1 ? 1 : 0; }
  GstElement* createAudioOutput() override;
  QSize captureSize() override { return {320, 240}; }

 private:
  int cameras_;
  double toneHz_;
};

}  // namespace norvel::webrtc
