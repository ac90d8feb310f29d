#pragma once

#include "app/core/calls/webrtc/video_renderer.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

namespace norvel::webrtc::detail {
class UiRelay;
struct Branch;
}  // namespace norvel::webrtc::detail

namespace norvel::webrtc::gst {

class MediaEngine;

// Hands the frames of a stream's first video track to Qt as QImages. Owned by a call session
// on the UI thread; frameChanged is emitted there for each new frame (frames that arrive while
// one is still queued replace it, so a slow UI never piles them up).
class VideoRenderer final : public webrtc::VideoRenderer {
  Q_OBJECT

 public:
  explicit VideoRenderer(MediaEngine* engine, QObject* parent = nullptr);
  ~VideoRenderer() override;

  // Shows `stream`'s first video track; nullptr (or a stream without video) shows nothing.
  void setStream(const std::shared_ptr<MediaStream>& stream) override;
  std::shared_ptr<MediaStream> stream() const override { return stream_; }
  // The latest frame; a null image when nothing is shown.
  QImage frame() const override { return frame_; }
  int framesShown() const override { return framesShown_; }

 private:
  void detach();
  void takeFrame(QImage frame, unsigned generation);

  QPointer<MediaEngine> engine_;
  std::shared_ptr<MediaStream> stream_;
  std::unique_ptr<detail::Branch> branch_;
  std::shared_ptr<detail::UiRelay> relay_;
  unsigned generation_ = 0;
  QImage frame_;
  int framesShown_ = 0;
};

}  // namespace norvel::webrtc::gst
