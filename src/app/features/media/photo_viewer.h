#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointF>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// The media entry points the views of the whole program share: the full-screen viewer of one
// photo, the hand-off of a video or any other media file to the system's player, and saving
// into the picture and video gallery. UI thread only.
namespace norvel {

class BusySpinner;
class TdImage;
class ZoomableImageView;
enum class Icon;  // app/widgets/icons.h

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

// A white icon button of the viewers' bars: a soft round fill under the pointer, while pressed
// or while the keyboard focus is on it.
class ViewerButton final : public QToolButton {
 public:
  ViewerButton(Icon glyph, QWidget* parent);
  void setGlyph(Icon glyph);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  Icon glyph_;
  bool focusShown_ = false;
};

// The white ring of the viewers that turns while a picture downloads, 44 px, letting the mouse
// through; it turns only while it can be seen.
BusySpinner* viewerSpinner(QWidget* parent);

// The speed of a drag over its last tenth of a second, for flings; in logical pixels a second.
class DragSpeed {
 public:
  void press(QPointF at);
  void move(QPointF at);
  // The speed at the release at `at`; the drag ends.
  QPointF release(QPointF at);
  bool dragging() const { return dragging_; }
  // Where the drag started.
  QPointF origin() const { return origin_; }

 private:
  struct Sample {
    QPointF at;
    qint64 ms;
  };
  void trim();
  bool dragging_ = false;
  QPointF origin_;
  QElapsedTimer clock_;
  std::vector<Sample> samples_;
};

// One photo file on black: while it downloads, its minithumbnail fitted inside with a white
// spinner over it; once complete, the zoomable picture. Follows the file's state through
// fileProvider (which downloads it); `onChange` runs after each change of it.
class PhotoPage final : public QWidget {
 public:
  PhotoPage(ProviderContainer& container, std::shared_ptr<const td_api::File> file,
            std::shared_ptr<const td_api::Minithumbnail> minithumbnail, QWidget* parent = nullptr);

  const std::shared_ptr<const td_api::File>& file() const { return file_; }
  bool isComplete() const;
  ZoomableImageView* picture() const { return picture_; }
  TdImage* preview() const { return preview_; }
  QWidget* spinner() const { return spinner_; }
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(std::shared_ptr<const td_api::File> file);
  void place();

  std::shared_ptr<const td_api::File> file_;
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail_;
  TdImage* preview_ = nullptr;
  QWidget* spinner_ = nullptr;
  ZoomableImageView* picture_ = nullptr;
  std::function<void()> onChange_;
};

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

  const td_api::File& file() const { return *page_->file(); }
  bool isComplete() const { return page_->isComplete(); }
  ZoomableImageView* picture() const { return page_->picture(); }
  TdImage* preview() const { return page_->preview(); }
  QWidget* spinner() const { return page_->spinner(); }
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
  void place();
  void close();

  ProviderContainer& container_;
  PhotoPage* page_ = nullptr;
  QWidget* bar_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* save_ = nullptr;
  QToolButton* share_ = nullptr;
  DragSpeed drag_;
};

}  // namespace norvel
