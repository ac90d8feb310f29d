#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

namespace norvel::webrtc {

class MediaEngine;
class MediaStream;
namespace detail {
class UiRelay;
struct Branch;
}  // namespace detail

// Hands the frames of a stream's first video track to Qt as QImages. Owned by a call session
// on the UI thread; frameChanged is emitted there for each new frame (frames that arrive while
// one is still queued replace it, so a slow UI never piles them up).
class VideoRenderer : public QObject {
  Q_OBJECT

 public:
  explicit VideoRenderer(MediaEngine* engine, QObject* parent = nullptr);
  ~VideoRenderer() override;

  // Shows `stream`'s first video track; nullptr (or a stream without video) shows nothing.
  void setStream(const std::shared_ptr<MediaStream>& stream);
  std::shared_ptr<MediaStream> stream() const { return stream_; }
  // The latest frame; a null image when nothing is shown.
  QImage frame() const { return frame_; }
  int framesShown() const { return framesShown_; }
  void release() { setStream(nullptr); }

 Q_SIGNALS:
  void frameChanged();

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

}  // namespace norvel::webrtc
