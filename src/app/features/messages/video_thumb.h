#pragma once

#include "app/features/messages/media_view.h"
#include "app/state/settings_notifier.h"
#include "tdlib_ex/td_api_fwd.h"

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

class MediaHost;

// What a video or animation preview is built from.
struct VideoThumbInputs {
  std::shared_ptr<const td_api::Message> message;  // none for an animation of no message
  std::int64_t owner = 0;                          // the message id the list keeps its state under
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
// A covered preview shows the spoiler cover and never plays until a tap lifts it.
//
// A plain value like every media view: what it follows and whether its cover was lifted live
// in the list's MediaHost. UI thread.
class VideoThumb final : public MediaView {
 public:
  static constexpr std::int64_t kAutoplayLimit = 10 * 1024 * 1024;

  enum class Source { Watch, Download };
  // How a preview follows its file for these motion settings.
  static Source sourceOf(const VideoThumbInputs& inputs, const Motion& motion);
  // Whether it plays muted in the bubble once its file is local.
  static bool autoplays(const VideoThumbInputs& inputs, const Motion& motion);

  // What a tap hands on: the gallery for a video or GIF message, the player otherwise.
  struct Actions {
    std::function<void(QWidget* context, std::shared_ptr<const td_api::Message> message)> openGallery;
    std::function<void(QWidget* context, std::shared_ptr<const td_api::File> file, bool loop)> openPlayer;
  };
  // The program's own: openMediaGallery and openVideoPlayer.
  static Actions defaultActions();

  explicit VideoThumb(VideoThumbInputs inputs, Actions actions = defaultActions());

  const VideoThumbInputs& inputs() const { return inputs_; }
  // The motion settings as the list's container has them (all on without a host).
  static Motion motionOf(MediaHost* host);
  Source source(MediaHost* host) const { return sourceOf(inputs_, motionOf(host)); }
  // The file as the list knows it now, followed from the first call (through the source).
  std::shared_ptr<const td_api::File> file(MediaHost* host) const;
  bool covered(MediaHost* host) const;
  bool downloaded(MediaHost* host) const;
  // The local file to play muted in the bubble; empty while the preview is still.
  QString livePath(MediaHost* host) const;
  // The still preview's label text: "GIF", or the duration, two blanks and the size.
  QString stillLabel(MediaHost* host) const;

  // The whole preview (the still one, or the poster with the live label where a LoopingVideo is
  // not over it).
  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  // The poster alone, covered while the spoiler is: a LoopingVideo's placeholder.
  void paintPoster(QPainter& painter, const QRectF& box, MediaHost* host) const;
  // The duration and the muted mark of a playing video; nothing for an animation.
  void paintLiveLabel(QPainter& painter, const QRectF& box, const Theme& theme) const;

  // A tap lifts the cover, else opens the item: a video or GIF message in the gallery (a GIF
  // looping there), an animation of no message in the player, looping.
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  VideoThumbInputs inputs_;
  Actions actions_;
};

}  // namespace norvel
