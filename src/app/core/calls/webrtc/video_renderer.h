#pragma once

#include <QImage>
#include <QObject>

#include <memory>

namespace norvel::webrtc {

class MediaStream;

// Hands the frames of a stream's first video track to Qt as QImages. Made by
// MediaEngine::createRenderer and owned by a call session on the UI thread; frameChanged is
// emitted there for each new frame (frames that arrive while one is still queued replace it,
// so a slow UI never piles them up).
class VideoRenderer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~VideoRenderer() override;

  // Shows `stream`'s first video track; nullptr (or a stream without video) shows nothing.
  virtual void setStream(const std::shared_ptr<MediaStream>& stream) = 0;
  virtual std::shared_ptr<MediaStream> stream() const = 0;
  // The latest frame; a null image when nothing is shown.
  virtual QImage frame() const = 0;
  virtual int framesShown() const = 0;
  void release() { setStream(nullptr); }

 Q_SIGNALS:
  void frameChanged();
};

}  // namespace norvel::webrtc
