#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QToolButton;

// The media entry points the views of the whole program share: the full-screen viewer of one
// photo, the hand-off of a video or any other media file to the system's player, and saving
// into the picture and video gallery. UI thread only.
namespace norvel {

class TdImage;
class ZoomableImageView;

// The size of a photo to show for a target width: of the sizes by width, the first at least
// that wide, else the widest; null for a photo without sizes.
std::shared_ptr<const td_api::PhotoSize> bestPhotoSize(const td_api::Photo& photo, std::int64_t target = 800);

// Pushes the viewer of one photo file on the root navigator of `context`'s window and returns
// at once. The viewer downloads the file (the minithumbnail and a spinner meanwhile).
void openPhotoViewer(QWidget* context, std::shared_ptr<const td_api::File> file,
                     std::shared_ptr<const td_api::Minithumbnail> minithumbnail);

// Hands a video, or any other media file, to the system's application and returns at once: the
// toast "downloading" always, then the local path (downloading it at priority 32 when it is not
// complete) goes to openLocalFile while `context` is still shown. The system's application
// decides how the file plays, so `loop` changes nothing.
void openVideoPlayer(QWidget* context, std::shared_ptr<const td_api::File> file, bool loop = false);

// Saves a file into the gallery, as a video or a picture; then, while `context` is still shown,
// the toast of the outcome ("saved_to_gallery", "gallery_permission" or "save_failed"). For
// callers without a message (a profile photo); a message's media goes through saveMessageMedia.
QCoro::Task<void> saveMediaToGallery(QWidget* context, std::shared_ptr<const td_api::File> file, bool asVideo);

// The one save path for a message's media: a file the user's file guard blocks is never saved
// (the toast "file_blocked"); otherwise its media file is saved, as a video for every content
// but a photo. A message without a media file saves nothing.
QCoro::Task<void> saveMessageMedia(QWidget* context, std::shared_ptr<const td_api::Message> message);

// The page of openPhotoViewer: on black, with a bar of black at 38 % over the picture. While the
// file downloads: the minithumbnail fitted inside and a white spinner, and only the back button.
// Once the file is complete: the zoomable picture, and the save and share buttons. A vertical
// fling faster than 800 px/s closes it, as do Escape and the back button. Follows the file's
// state through fileProvider (which downloads it).
class PhotoViewerScreen final : public QWidget {
 public:
  static constexpr double kFlingSpeed = 800;  // logical pixels per second

  PhotoViewerScreen(ProviderContainer& container, std::shared_ptr<const td_api::File> file,
                    std::shared_ptr<const td_api::Minithumbnail> minithumbnail, QWidget* parent = nullptr);

  const td_api::File& file() const { return *file_; }
  bool isComplete() const;
  ZoomableImageView* picture() const { return picture_; }
  TdImage* preview() const { return preview_; }
  QWidget* spinner() const { return spinner_; }
  QToolButton* saveButton() const { return save_; }
  QToolButton* shareButton() const { return share_; }
  QToolButton* backButton() const { return back_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void follow(std::shared_ptr<const td_api::File> file);
  void place();
  void close();

  ProviderContainer& container_;
  std::shared_ptr<const td_api::File> file_;
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail_;
  QWidget* bar_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* save_ = nullptr;
  QToolButton* share_ = nullptr;
  TdImage* preview_ = nullptr;
  QWidget* spinner_ = nullptr;
  ZoomableImageView* picture_ = nullptr;
  // The drag that may end in a fling: where the pointer was, and when (ms since the press).
  struct Sample {
    QPointF at;
    qint64 ms;
  };
  bool dragging_ = false;
  QElapsedTimer dragClock_;
  std::vector<Sample> samples_;
};

}  // namespace norvel
