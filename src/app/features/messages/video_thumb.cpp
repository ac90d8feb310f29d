/*
 * Builds and paints the preview of a video or GIF in a bubble, and decides whether its file is
 * downloaded, played muted in place or only watched. A message is first reduced to a plain set of
 * inputs, which fix the size; the motion settings, the file's progress and the spoiler cover are
 * asked of the MediaHost each time they are needed. Painting starts with the poster and then takes
 * one of two ways, depending on whether there is a local file to play in place. A tap first
 * removes a cover and otherwise hands the item to the gallery or the player.
 */
#include "app/features/messages/video_thumb.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/photo_view.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/icons.h"
#include "app/widgets/shaped_line_cache.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>

namespace norvel {
namespace {

// Overlays stand on the picture, whatever the theme: white on translucent black.
const QColor kOverlayInk = QColor(255, 255, 255);

// The lettered GIF.
constexpr Icon kGifGlyph = Icon::Gif;
constexpr double kEmptyPosterOpacity = 0.26;
constexpr double kThumbDiscOpacity = 0.45;
constexpr double kThumbLabelOpacity = 0.54;
constexpr double kDiscPad = 10;
constexpr double kThumbDiscIcon = 30;
constexpr double kLabelInset = 8;
// The still preview's label.
constexpr double kStillRadius = 8;
constexpr double kStillPadX = 6;
constexpr double kStillPadY = 2;
constexpr double kStillText = 12;
constexpr double kArrowSize = 14;
constexpr double kArrowGap = 3;
// The playing video's label.
constexpr double kLiveRadius = 10;
constexpr double kLivePadX = 7;
constexpr double kLivePadY = 3;
constexpr double kLiveText = 12.5;
constexpr double kMutedSize = 15;
constexpr double kMutedGap = 4;

// An MPEG-4 thumbnail is itself a video and cannot be drawn as a still picture. A thumbnail
// without a format counts as a picture.
bool isMpeg4(const td_api::Thumbnail* thumbnail) {
  return thumbnail != nullptr && thumbnail->format && thumbnail->format->getId() == td_api::ThumbnailFormatMpeg4::ID;
}

std::int64_t sizeOf(const td_api::File* file) {
  if (file == nullptr) return 0;
  // A size of 0 means the exact size is not known yet, so the estimate is used. The result is 0
  // when neither is known.
  return file->size != 0 ? file->size : file->expectedSize;
}

}  // namespace

std::optional<VideoThumbInputs> VideoThumbInputs::of(const std::shared_ptr<const td_api::Message>& message,
                                                     double maxWidth) {
  if (message == nullptr) return std::nullopt;
  VideoThumbInputs in;
  in.maxWidth = maxWidth;
  in.owner = message->id;
  // A video message without its video object fails this test and the animation test after it, and
  // so ends with no inputs.
  if (const auto* video = td_api::as<td_api::MessageVideo>(message->content.get()); video != nullptr && video->video) {
    in.message = message;
    in.file = video->video->video;
    in.thumbnail = video->video->thumbnail;
    in.minithumbnail = video->video->minithumbnail;
    in.width = video->video->width;
    in.height = video->video->height;
    in.duration = video->video->duration;
    // Self-destructing items start covered even if the sender set no spoiler.
    in.spoiler = video->hasSpoiler || video->isSecret;
  } else if (const auto* gif = td_api::as<td_api::MessageAnimation>(message->content.get());
             gif != nullptr && gif->animation) {
    in.message = message;
    in.file = gif->animation->animation;
    in.thumbnail = gif->animation->thumbnail;
    in.minithumbnail = gif->animation->minithumbnail;
    in.width = gif->animation->width;
    in.height = gif->animation->height;
    in.duration = gif->animation->duration;
    in.isAnimation = true;
    in.spoiler = gif->hasSpoiler || gif->isSecret;
  } else {
    return std::nullopt;
  }
  // The other parts may be missing, but the paths below all need a file to follow, so there is no
  // preview without one.
  if (in.file == nullptr) return std::nullopt;
  return in;
}

VideoThumb::Source VideoThumb::sourceOf(const VideoThumbInputs& inputs, const Motion& motion) {
  if (inputs.isAnimation) return motion.gifs ? Source::Download : Source::Watch;
  if (!motion.videos) return Source::Watch;
  // The limit itself still counts as small: 10,485,760 bytes are downloaded, one byte more is only
  // watched. A size that is not known yet counts as 0 and so falls under the limit.
  return sizeOf(inputs.file.get()) <= kAutoplayLimit ? Source::Download : Source::Watch;
}

bool VideoThumb::autoplays(const VideoThumbInputs& inputs, const Motion& motion) {
  // Size plays no part here, unlike in sourceOf: a 50 MB video is not downloaded for the preview,
  // but plays in place if its file is already on disk.
  return inputs.isAnimation ? motion.gifs : motion.videos;
}

VideoThumb::Actions VideoThumb::defaultActions() {
  Actions actions;
  actions.openPlayer = [](QWidget* context, std::shared_ptr<const td_api::File> file, bool loop) {
    openVideoPlayer(context, std::move(file), loop);
  };
  actions.openGallery = [](QWidget* context, std::shared_ptr<const td_api::Message> message) {
    openMediaGallery(context, message);
  };
  return actions;
}

VideoThumb::VideoThumb(VideoThumbInputs inputs, Actions actions)
    : inputs_(std::move(inputs)), actions_(std::move(actions)) {
  // Reads the member, because the parameter has already been moved from. The size stays fixed for
  // the life of this value.
  size_ = fitMediaSize(inputs_.width, inputs_.height, inputs_.maxWidth);
}

Motion VideoThumb::motionOf(MediaHost* host) {
  // Without a host, or when the settings cannot be read, the default motion settings apply, so
  // painting goes on. The round video notes take their autoplay setting from here too.
  if (host == nullptr) return {};
  try {
    return host->container().read(motionProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("video preview: motion settings unavailable: ") + e.what());
    return {};
  }
}

std::shared_ptr<const td_api::File> VideoThumb::file(MediaHost* host) const {
  if (host == nullptr) return inputs_.file;
  // The source is worked out at every call, so a change of the motion settings takes effect at the
  // next one without rebuilding the preview.
  return host->file(inputs_.file, source(host) == Source::Download, inputs_.owner);
}

bool VideoThumb::covered(MediaHost* host) const {
  // With a host, its answer counts, because it knows whether the cover was lifted; without one,
  // the sender's flag decides alone.
  return host != nullptr ? host->covered(inputs_.owner, inputs_.spoiler) : inputs_.spoiler;
}

bool VideoThumb::downloaded(MediaHost* host) const { return isOnDisk(file(host).get()); }

QString VideoThumb::livePath(MediaHost* host) const {
  // Cover and autoplay are checked before the file, so a covered preview gives no path even when
  // its video is on disk.
  if (covered(host) || !autoplays(inputs_, motionOf(host))) return {};
  const auto now = file(host);
  return isOnDisk(now.get()) ? QString::fromStdString(now->local->path) : QString();
}

QString VideoThumb::stillLabel(MediaHost* host) const {
  if (inputs_.isAnimation) return QStringLiteral("GIF");
  // The size comes from the host's current copy of the file, so the label follows when an estimate
  // is replaced by the exact size.
  return formatDuration(std::chrono::seconds(inputs_.duration)) + QStringLiteral("  ") +
         formatFileSize(sizeOf(file(host).get()));
}

void VideoThumb::paintPoster(QPainter& p, const QRectF& box, MediaHost* host) const {
  const td_api::Thumbnail* thumbnail = inputs_.thumbnail.get();
  MediaPicture picture;
  // The minithumbnail is used only together with a drawable thumbnail. Otherwise both stay empty
  // and the translucent black box is all that is painted.
  if (thumbnail != nullptr && !isMpeg4(thumbnail)) {
    // Only the poster is fetched for every preview shown.
    picture.file = thumbnail->file;
    picture.minithumbnail = inputs_.minithumbnail;
  }
  paintMediaPicture(p, box, host, picture, inputs_.owner, covered(host), blackAt(kEmptyPosterOpacity));
}

void VideoThumb::paintLiveLabel(QPainter& p, const QRectF& box, const Theme& theme) const {
  if (inputs_.isAnimation) return;
  const QFont font = theme.font(kLiveText);
  const QFontMetricsF metrics(font);
  const QString text = formatDuration(std::chrono::seconds(inputs_.duration));
  // The icon grows with the text scale, 15 becoming 18.75 at 1.25, so it keeps its proportion to
  // the text. The paddings stay fixed.
  const double icon = kMutedSize * theme.textScale;
  const double height = std::max(metrics.height(), icon) + 2 * kLivePadY;
  // With a text 30 wide at scale 1 this gives 7 + 30 + 4 + 15 + 7 = 63. The icon is placed from
  // the right edge, so it lands just after the text and its gap.
  const double width = kLivePadX + metrics.horizontalAdvance(text) + kMutedGap + icon + kLivePadX;
  const QRectF label(box.left() + kLabelInset, box.top() + kLabelInset, width, height);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(blackAt(kThumbLabelOpacity));
  const double radius = std::min(kLiveRadius, height / 2);
  p.drawRoundedRect(label, radius, radius);
  p.setFont(font);
  p.setPen(kOverlayInk);
  const QRectF textBox(label.left() + kLivePadX, label.top(), metrics.horizontalAdvance(text) + 1, height);
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  paintIcon(p, Icon::VolumeOff, QRectF(label.right() - kLivePadX - icon, label.center().y() - icon / 2, icon, icon),
            kOverlayInk);
  p.restore();
}

void VideoThumb::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  paintPoster(p, box, host);
  // Having a path does not mean the video is playing yet. The live label is painted here as well,
  // so the preview looks the same while it waits for the player.
  if (!livePath(host).isEmpty()) {
    // A LoopingVideo plays over it once the list gives this preview the player.
    paintLiveLabel(p, box, theme);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The disc is 30 + 2 * 10 = 50 across, and taking the padding off again below gives back the
  // icon's box of 30.
  const double disc = kThumbDiscIcon + 2 * kDiscPad;
  const QRectF discBox(box.center().x() - disc / 2, box.center().y() - disc / 2, disc, disc);
  p.setBrush(blackAt(kThumbDiscOpacity));
  p.drawEllipse(discBox);
  const QRectF iconBox = discBox.adjusted(kDiscPad, kDiscPad, -kDiscPad, -kDiscPad);
  if (inputs_.isAnimation) {
    p.setFont(iconFont(iconBox.height()));
    p.setPen(kOverlayInk);
    p.drawText(iconBox, Qt::AlignCenter, iconText(kGifGlyph));
  } else {
    paintIcon(p, Icon::Play, iconBox, kOverlayInk);
  }

  const QFont font = theme.font(kStillText);
  const QFontMetricsF metrics(font);
  const QString text = stillLabel(host);
  // The arrow marks a video that is not on disk yet. A downloaded video can still come this way,
  // covered or with autoplay off, and then shows no arrow.
  const bool arrow = !inputs_.isAnimation && !downloaded(host);
  const double arrowSize = kArrowSize * theme.textScale;
  const double height = std::max(metrics.height(), arrow ? arrowSize : 0.0) + 2 * kStillPadY;
  // The label shaped once for every bubble, not at every paint.
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  // The extra unit is slack for rounding: a label that is not narrowed has exactly this width for
  // its text, so the text is not shortened by mistake.
  const double textWidth = lines.advance(font, text) + 1;
  const double width = kStillPadX + (arrow ? arrowSize + kArrowGap : 0) + textWidth + kStillPadX;
  // On a narrow preview the label is held within the insets: a box 100 wide allows 84, which
  // leaves 72 for the text, or 55 beside an arrow at scale 1.
  const QRectF label(box.left() + kLabelInset, box.top() + kLabelInset, std::min(width, box.width() - 2 * kLabelInset),
                     height);
  p.setBrush(blackAt(kThumbLabelOpacity));
  const double radius = std::min(kStillRadius, height / 2);
  p.drawRoundedRect(label, radius, radius);
  double x = label.left() + kStillPadX;
  if (arrow) {
    paintIcon(p, Icon::Download, QRectF(x, label.center().y() - arrowSize / 2, arrowSize, arrowSize), kOverlayInk);
    x += arrowSize + kArrowGap;
  }
  p.setFont(font);
  p.setPen(kOverlayInk);
  // The width left is measured from the current x, so it accounts for the arrow, and the text is
  // shortened to fit it.
  lines.drawLine(p, font, QRectF(x, label.top(), label.right() - kStillPadX - x, height),
                 Qt::AlignLeft | Qt::AlignVCenter, lines.elidedText(font, text, label.right() - kStillPadX - x));
  p.restore();
}

bool VideoThumb::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  // Lifting the cover uses up the tap; opening the item takes a second one. The position is
  // ignored, so the whole box reacts.
  if (covered(&host)) {
    host.lift(inputs_.owner);
    return true;
  }
  // VideoThumbInputs::of always fills in the message, so this way is for inputs put together
  // without one. An action left empty is skipped, and the tap still counts as used.
  if (inputs_.message == nullptr) {
    if (actions_.openPlayer) actions_.openPlayer(context, file(&host), inputs_.isAnimation);
    return true;
  }
  if (actions_.openGallery) actions_.openGallery(context, inputs_.message);
  return true;
}

}  // namespace norvel
