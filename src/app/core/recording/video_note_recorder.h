#pragma once

#include "app/core/async/completion.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace norvel {

namespace webrtc {
class MediaSourceFactory;
namespace detail {
class UiRelay;
}
}  // namespace webrtc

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
// switched while recording: the new one is opened beside the old, and a selector in front of
// the encoder changes over once the new one gives its first picture, the old one recording
// until then. A machine without a microphone records the picture alone. UI thread only.
//
// start() completes once the first picture came through (nothing), or with the error that kept
// the camera from giving one. stop() ends the stream and completes after the muxer wrote the
// file's index, giving the path; nothing when no recording ran or the end failed (the file is
// then not playable and goes to the caller to delete; the cause goes to the debug log as
// "video note stop failed: "). An error while recording ends it: the debug log has it, and
// stop() gives nothing. release() drops everything at once and leaves an unfinished file to
// the caller, as destroying the recorder does.
class VideoNoteRecorder final : public QObject {
 public:
  static constexpr int kSide = 480;
  static constexpr int kVideoBitRate = 1'000'000;

  explicit VideoNoteRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent = nullptr);
  ~VideoNoteRecorder() override;

  // The camera a note starts on: the first that faces the user, else the first; nothing when
  // the machine has none.
  std::optional<int> firstCamera() const;
  // The camera to switch to: the first whose lens faces the other way; nothing when none does.
  std::optional<int> otherCamera() const;

  QCoro::Task<std::optional<CameraError>> start(QString path, int camera);
  QCoro::Task<std::optional<QString>> stop();
  void release();
  bool running() const { return pipeline_ != nullptr; }

  // Changes the recording over to `camera`; the recording goes on with the old camera when the
  // new one cannot be opened.
  std::optional<CameraError> switchTo(int camera);
  // The camera's light: desktop cameras have none, so this always answers TorchUnsupported;
  // counted, so a caller's requests can be seen.
  std::optional<CameraError> setTorch(bool on);
  int torchRequests() const { return torchRequests_; }

  int camera() const { return camera_; }
  bool facesUser() const;
  // The latest square picture; null before the first.
  const QImage& frame() const { return frame_; }
  int framesShown() const { return framesShown_; }
  void setOnFrame(std::function<void()> onFrame) { onFrame_ = std::move(onFrame); }

 private:
  struct Camera {
    int index = -1;
    std::vector<GstElement*> elements;  // owned by the pipeline
    GstPad* selectorPad = nullptr;      // a reference of ours
  };

  // Opens camera `index` into the selector; its first picture calls changeOver.
  std::optional<CameraError> addCamera(int index, Camera& added);
  void removeCamera(Camera& camera);
  void changeOver(int index, std::uint64_t generation);
  void fail(CameraError error);
  void teardown();
  void takeFrame(QImage frame, std::uint64_t generation);

  std::shared_ptr<webrtc::MediaSourceFactory> sources_;
  std::shared_ptr<webrtc::detail::UiRelay> relay_;
  GstElement* pipeline_ = nullptr;
  GstElement* selector_ = nullptr;
  std::optional<Camera> current_;
  // A camera switched to that has not given its first picture yet.
  std::optional<Camera> pending_;
  int camera_ = -1;
  // Raised for each pipeline and at its end, so reports of an ended one are dropped.
  std::uint64_t generation_ = 0;
  QString path_;
  std::optional<Completer<std::optional<CameraError>>> starting_;
  std::optional<Completer<bool>> ending_;  // true: the file is whole
  QImage frame_;
  int framesShown_ = 0;
  int torchRequests_ = 0;
  std::function<void()> onFrame_;
};

}  // namespace norvel
