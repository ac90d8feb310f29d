#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace norvel {

// Why a camera could not be used. `code` names the kind: "CameraAccessDenied" when the device
// refused this user (the device node answered EACCES), "CameraUnavailable" when there is no such
// camera or it gave no picture, "CameraFailed" for the rest, "TorchUnsupported" for a light the
// camera does not have. `description` is for the debug log.
struct CameraError {
  QString code;
  QString description;
  bool refused() const { return code.contains(u"Denied"); }
};

// Records a round video note: the camera cut to its centre square and scaled to 480 x 480,
// encoded as H.264, with the microphone as AAC-LC (48 kHz, mono, 64 kbit/s), in an MP4 file;
// and hands the same square picture over as preview frames on the UI thread. The camera can be
// switched while recording, the old one recording until the new one gives its first picture.
// A machine without a microphone records the picture alone. UI thread only. Made by the call
// media module (webrtc/call_media_module.h: createVideoNoteRecorder), which records over
// GStreamer.
//
// start() completes once the first picture came through (nothing), or with the error that kept
// the camera from giving one. stop() ends the stream and completes after the muxer wrote the
// file's index, giving the path; nothing when no recording ran or the end failed (the file is
// then not playable and goes to the caller to delete; the cause goes to the debug log as
// "video note stop failed: "). An error while recording ends it: the debug log has it, and
// stop() gives nothing. release() drops everything at once and leaves an unfinished file to
// the caller, as destroying the recorder does.
class VideoNoteRecorder : public QObject {
 public:
  static constexpr int kSide = 480;
  static constexpr int kVideoBitRate = 1'000'000;

  using QObject::QObject;
  ~VideoNoteRecorder() override;

  // The camera a note starts on: the first that faces the user, else the first; nothing when
  // the machine has none.
  virtual std::optional<int> firstCamera() const = 0;
  // The camera to switch to: the first whose lens faces the other way; nothing when none does.
  virtual std::optional<int> otherCamera() const = 0;
  virtual QCoro::Task<std::optional<CameraError>> start(QString path, int camera) = 0;
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  virtual void release() = 0;
  virtual bool running() const = 0;
  // Changes the recording over to `camera`; the recording goes on with the old camera when the
  // new one cannot be opened.
  virtual std::optional<CameraError> switchTo(int camera) = 0;
  // The camera's light: desktop cameras have none, so this always answers TorchUnsupported;
  // counted, so a caller's requests can be seen.
  virtual std::optional<CameraError> setTorch(bool on) = 0;
  virtual int torchRequests() const = 0;
  virtual int camera() const = 0;
  virtual bool facesUser() const = 0;
  // The latest square picture; null before the first.
  virtual const QImage& frame() const = 0;
  virtual int framesShown() const = 0;
  virtual void setOnFrame(std::function<void()> onFrame) = 0;
};

}  // namespace norvel
