#pragma once

#include "app/core/calls/webrtc/media_source_factory.h"

#include <QSize>

namespace norvel::webrtc {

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
