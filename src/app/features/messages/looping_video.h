#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace norvel {

class LocalVideoPlayer;
class VideoFrameView;

// A muted, looping video of a local file over a placeholder. The player comes from the
// program's one LivePlayerSlot when `start` is called (a list starts only the preview it lets
// play); until it is initialised, after it failed and whenever the slot takes it away the
// placeholder is painted. Playing, the frames are drawn fitted to the video's natural size,
// with the overlay painted above them. A path that failed once is not tried again in this run
// (one debug line said why). Without `autoplay` the first frame stands still.
//
// A child of the view it covers; UI thread.
class LoopingVideo final : public QWidget {
 public:
  using Painter = std::function<void(QPainter& painter, const QRectF& box)>;

  LoopingVideo(QString path, Painter placeholder, bool autoplay, QWidget* parent = nullptr);
  ~LoopingVideo() override;

  const QString& path() const { return path_; }
  void setOverlay(Painter overlay);
  // The debug line's beginning when the file cannot be played ("webm sticker failed: " unless
  // set).
  void setFailurePrefix(std::string prefix) { failurePrefix_ = std::move(prefix); }
  // Called with the player once it is set up for the preview (after the preview's own settings),
  // for a view that borrows it (a video note playing with sound).
  void setReadyHook(std::function<void(LocalVideoPlayer&)> hook) { readyHook_ = std::move(hook); }
  // Clips the video and its placeholder to `shape` (in the widget's coordinates).
  void setShape(const QPainterPath& shape);

  // Claims the slot for this video; nothing when the path failed before or it already holds it.
  void start();
  // Gives the player back; the placeholder shows again.
  void stop();
  bool isReady() const { return ready_; }
  LocalVideoPlayer* player() const;
  VideoFrameView* frameView() const { return frames_; }

  // Whether `path` failed to play in this run.
  static bool hasFailed(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Overlay;
  void placeFrames();
  void becomeReady(LocalVideoPlayer& player);
  void lose();

  QString path_;
  Painter placeholder_;
  bool autoplay_ = true;
  bool ready_ = false;
  QPainterPath shape_;
  VideoFrameView* frames_ = nullptr;
  Overlay* overlay_ = nullptr;
  QPointer<LocalVideoPlayer> player_;
  std::string failurePrefix_ = "webm sticker failed: ";
  std::function<void(LocalVideoPlayer&)> readyHook_;
};

}  // namespace norvel
