#pragma once

#include "app/core/async/completion.h"
#include "app/core/recording/video_note_recorder.h"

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

}  // namespace norvel

namespace norvel::gst {

// The video note recorder of the call media module, over GStreamer: a selector in front of the
// encoder changes over to a switched-to camera once it gives its first picture.
class VideoNoteRecorder final : public norvel::VideoNoteRecorder {
 public:
  explicit VideoNoteRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent = nullptr);
  ~VideoNoteRecorder() override;

  // The camera a note starts on: the first that faces the user, else the first; nothing when
  // the machine has none.
  std::optional<int> firstCamera() const override;
  // The camera to switch to: the first whose lens faces the other way; nothing when none does.
  std::optional<int> otherCamera() const override;

  QCoro::Task<std::optional<CameraError>> start(QString path, int camera) override;
  QCoro::Task<std::optional<QString>> stop() override;
  void release() override;
  bool running() const override { return pipeline_ != nullptr; }

  // Changes the recording over to `camera`; the recording goes on with the old camera when the
  // new one cannot be opened.
  std::optional<CameraError> switchTo(int camera) override;
  // The camera's light: desktop cameras have none, so this always answers TorchUnsupported;
  // counted, so a caller's requests can be seen.
  std::optional<CameraError> setTorch(bool on) override;
  int torchRequests() const override { return torchRequests_; }

  int camera() const override { return camera_; }
  bool facesUser() const override;
  // The latest square picture; null before the first.
  const QImage& frame() const override { return frame_; }
  int framesShown() const override { return framesShown_; }
  void setOnFrame(std::function<void()> onFrame) override { onFrame_ = std::move(onFrame); }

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

}  // namespace norvel::gst
