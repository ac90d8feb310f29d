#pragma once

#include "app/state/holder_container.h"
#include "app/state/settings_notifier.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace norvel {

struct Theme;
using UiTheme = Theme;

// The display size of a media item of `width` × `height` pixels in `maxWidth`: as wide as the
// room, at most 380 high, at least 120 × 80; a side below 1 gives maxWidth × 0.75 maxWidth.
QSizeF fitMediaSize(double width, double height, double maxWidth);

// What a video or animation preview is built from.
struct VideoThumbInputs {
  std::shared_ptr<const td_api::Message> message;  // none for animations
  std::shared_ptr<const td_api::File> file;
  std::shared_ptr<const td_api::Thumbnail> thumbnail;
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail;
  int width = 0;
  int height = 0;
  int duration = 0;  // seconds
  double maxWidth = 0;
  bool isAnimation = false;
  bool spoiler = false;  // the sender covered it (has_spoiler, or a self-destructing item)

  // The inputs of a video or animation message at `maxWidth`; none for other contents.
  static std::optional<VideoThumbInputs> of(const std::shared_ptr<const td_api::Message>& message, double maxWidth);
};

// The preview of a video or an animation inside a bubble, painted by the list's delegate (no
// widget): the poster (the thumbnail, fitted to cover, from the minithumbnail first; a box of
// black at 26 % without one or for an MPEG-4 thumbnail) and either the still preview's disc and
// label or, once a muted autoplay applies and the file is local, the live label (duration and
// the muted mark) around the frames a LoopingVideo draws over it.
//
// Which source it follows: an animation with GIF autoplay downloads its file; a video with
// video autoplay downloads it only up to kAutoplayLimit bytes (its size, else its expected
// size); every other preview only watches the file's state, so a video is fetched when the
// person opens it, never because it scrolled past. Only the thumbnail is always fetched.
// A covered preview never plays until a tap lifts the cover.
//
// `onChange` runs after every change of what it paints. Made and owned by the list's store of
// media views; UI thread.
class VideoThumb {
 public:
  static constexpr std::int64_t kAutoplayLimit = 10 * 1024 * 1024;

  enum class Source { Watch, Download };
  // How a preview follows its file for these motion settings.
  static Source sourceOf(const VideoThumbInputs& inputs, const Motion& motion);
  // Whether it plays muted in the bubble once its file is local.
  static bool autoplays(const VideoThumbInputs& inputs, const Motion& motion);

  // What a tap hands on: the gallery for a video message, the player otherwise.
  struct Actions {
    std::function<void(QWidget* context, std::shared_ptr<const td_api::Message> message)> openGallery;
    std::function<void(QWidget* context, std::shared_ptr<const td_api::File> file, bool loop)> openPlayer;
  };
  // The program's own: the external player; the gallery is the player of the file until the
  // media gallery takes over.
  static Actions defaultActions();

  VideoThumb(ProviderContainer& container, VideoThumbInputs inputs, std::function<void()> onChange,
             Actions actions = defaultActions());
  VideoThumb(const VideoThumb&) = delete;
  VideoThumb& operator=(const VideoThumb&) = delete;
  ~VideoThumb();

  const VideoThumbInputs& inputs() const { return inputs_; }
  QSizeF size() const { return fitMediaSize(inputs_.width, inputs_.height, inputs_.maxWidth); }
  // The file as it is now.
  const std::shared_ptr<const td_api::File>& file() const { return file_; }
  Source source() const { return source_; }
  bool covered() const { return covered_; }
  // The local file to play muted in the bubble; empty while the preview is still.
  QString livePath() const;
  // The still preview's label text: "GIF", or the duration, two blanks and the size.
  QString stillLabel() const;
  bool downloaded() const;

  // Paints the whole preview into `box` (the still preview, or the poster with the live label
  // where a LoopingVideo is not over it).
  void paint(QPainter& painter, const QRectF& box, const UiTheme& theme) const;
  // The poster alone: a LoopingVideo's placeholder.
  void paintPoster(QPainter& painter, const QRectF& box) const;
  // The duration and the muted mark of a playing video; nothing for an animation.
  void paintLiveLabel(QPainter& painter, const QRectF& box, const UiTheme& theme) const;

  // A tap on the preview: lifts the cover, else opens the item (a video message in the gallery,
  // anything else in the player, looping for animations).
  void tap(QWidget* context);

 private:
  void follow();
  void followPoster();
  void setFile(std::shared_ptr<const td_api::File> file);
  void setPosterFile(const std::shared_ptr<const td_api::File>& file);

  ProviderContainer& container_;
  VideoThumbInputs inputs_;
  std::function<void()> onChange_;
  Actions actions_;
  Motion motion_;
  Source source_ = Source::Watch;
  bool covered_ = false;
  std::shared_ptr<const td_api::File> file_;
  QImage minithumbnail_;
  QImage poster_;
  QString posterPath_;
  ProviderContainer::Subscription fileWatch_;
  ProviderContainer::Subscription posterWatch_;
  ProviderContainer::Subscription motionWatch_;
};

}  // namespace norvel
