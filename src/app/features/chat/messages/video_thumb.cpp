/*
 * Turns a video or animation message into preview inputs, follows its file, poster and the motion
 * settings, and paints the result. The constructor reads the settings first, because they decide
 * whether follow() downloads the file or just watches it. Updates change the held state and then
 * call onChange_, and painting reads that state without starting any request. livePath() is the
 * switch between the still and the playing look: it stays empty while the preview is covered, not
 * set to autoplay or not yet local.
 */
#include "app/features/chat/messages/video_thumb.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/media/photo_viewer.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/icons.h"
#include "app/widgets/td_image.h"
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
// Opacity runs from 0 to 1 and is rounded to an alpha of 0 to 255: 0.54 gives 137.7, so 138.
QColor black(double opacity) { return QColor(0, 0, 0, static_cast<int>(std::lround(255 * opacity))); }

// The icon font's lettered GIF, which the shared icon table does not name.
constexpr char16_t kGifGlyph = 0xe908;
constexpr double kEmptyPosterOpacity = 0.26;
constexpr double kDiscOpacity = 0.45;
constexpr double kLabelOpacity = 0.54;
// Added on each side of the icon, so the disc is 30 + 2 * 10 = 50 across.
constexpr double kDiscPad = 10;
constexpr double kDiscIcon = 30;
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
// The cover of a spoiler: the poster shrunk to a few pixels, so nothing of it can be made out.
constexpr int kCoverPixels = 4;
constexpr double kCoverVeil = 0.35;

// The path is checked besides the flag, because callers go on to open or decode it.
bool complete(const td_api::File* file) {
  return file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
}

// Such a thumbnail is a clip and not a still picture, so it is neither fetched nor decoded as a
// poster.
bool isMpeg4(const td_api::Thumbnail* thumbnail) {
  return thumbnail != nullptr && thumbnail->format && thumbnail->format->getId() == td_api::ThumbnailFormatMpeg4::ID;
}

// The exact size wins once it is known; 0 means that neither size is known or that there is no
// file.
std::int64_t sizeOf(const td_api::File* file) {
  if (file == nullptr) return 0;
  return file->size != 0 ? file->size : file->expectedSize;
}

// The id comparison is what makes the static cast valid. Null and objects of another type both
// give null, so callers need one check.
template <typename T>
const T* as(const td_api::TdObject* object) {
  return object != nullptr && object->getId() == T::ID ? static_cast<const T*>(object) : nullptr;
}

}  // namespace

// With a maxWidth of 320, 1920 × 1080 gives 320 × 180, while 1080 × 1920 would be about 569 high
// and becomes 213.75 × 380. The minimum sides are applied last and win over the aspect ratio: 100
// × 2000 shrinks to 19 × 380 and is then widened to 120 × 380.
QSizeF fitMediaSize(double width, double height, double maxWidth) {
  if (width < 1 || height < 1) return {maxWidth, 0.75 * maxWidth};
  double w = maxWidth;
  double h = maxWidth * height / width;
  if (h > 380) {
    h = 380;
    w = width * 380 / height;
  }
  return {std::max(w, 120.0), std::max(h, 80.0)};
}

std::optional<VideoThumbInputs> VideoThumbInputs::of(const std::shared_ptr<const td_api::Message>& message,
                                                     double maxWidth) {
  if (message == nullptr) return std::nullopt;
  VideoThumbInputs in;
  in.maxWidth = maxWidth;
  if (const auto* video = as<td_api::MessageVideo>(message->content.get()); video != nullptr && video->video) {
    // Set for videos and left null for animations; tap() chooses between gallery and player by it.
    in.message = message;
    in.file = video->video->video;
    in.thumbnail = video->video->thumbnail;
    in.minithumbnail = video->video->minithumbnail;
    in.width = video->video->width;
    in.height = video->video->height;
    in.duration = video->video->duration;
    in.spoiler = video->hasSpoiler || video->isSecret;
  } else if (const auto* gif = as<td_api::MessageAnimation>(message->content.get()); gif != nullptr && gif->animation) {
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
  // Inputs made here thus have a file, which setFile() relies on when it compares ids.
  if (in.file == nullptr) return std::nullopt;
  return in;
}

// The limit is inclusive: with video autoplay on, a video of exactly 10 * 1024 * 1024 bytes is
// downloaded and one byte more is just watched. Animations have no limit.
VideoThumb::Source VideoThumb::sourceOf(const VideoThumbInputs& inputs, const Motion& motion) {
  if (inputs.isAnimation) return motion.gifs ? Source::Download : Source::Watch;
  if (!motion.videos) return Source::Watch;
  return sizeOf(inputs.file.get()) <= kAutoplayLimit ? Source::Download : Source::Watch;
}

// Size plays no part here, so a video above the download limit still plays in the bubble if its
// file is already local.
bool VideoThumb::autoplays(const VideoThumbInputs& inputs, const Motion& motion) {
  return inputs.isAnimation ? motion.gifs : motion.videos;
}

VideoThumb::Actions VideoThumb::defaultActions() {
  Actions actions;
  actions.openPlayer = [](QWidget* context, std::shared_ptr<const td_api::File> file, bool loop) {
    openVideoPlayer(context, std::move(file), loop);
  };
  actions.openGallery = [](QWidget* context, std::shared_ptr<const td_api::Message> message) {
    // The inputs are rebuilt just to reach the file in the message, so the width of 0 has no
    // effect.
    const auto in = VideoThumbInputs::of(message, 0);
    if (in) openVideoPlayer(context, in->file, false);
  };
  return actions;
}

// covered_ and file_ are set from the member inputs_, as the parameter has been moved from by
// then. This depends on inputs_ being declared before them in the class.
VideoThumb::VideoThumb(ProviderContainer& container, VideoThumbInputs inputs, std::function<void()> onChange,
                       Actions actions)
    : container_(container),
      inputs_(std::move(inputs)),
      onChange_(std::move(onChange)),
      actions_(std::move(actions)),
      covered_(inputs_.spoiler),
      file_(inputs_.file) {
  minithumbnail_ = decodeMinithumbnail(inputs_.minithumbnail.get());
  try {
    motion_ = container_.read(motionProvider);
    motionWatch_ = container_.listen(motionProvider, [this](const Motion&, const Motion& now) {
      // The new settings must be stored before follow() picks a source. onChange_ runs even if the
      // source stays the same, because the same settings also decide between the still and the
      // live look.
      motion_ = now;
      follow();
      if (onChange_) onChange_();
    });
  } catch (const std::exception& e) {
    debugLog(std::string("video preview: motion settings unavailable: ") + e.what());
  }
  follow();
  followPoster();
}

VideoThumb::~VideoThumb() = default;

void VideoThumb::follow() {
  if (file_ == nullptr) return;
  const Source next = sourceOf(inputs_, motion_);
  // The test of fileWatch_ lets the first call through, when source_ still holds its default and
  // may equal next. It also allows another try after a subscription that failed.
  if (fileWatch_ && next == source_) return;
  source_ = next;
  const std::int32_t id = file_->id;
  const auto& provider = source_ == Source::Download ? fileProvider(id) : fileStateProvider(id);
  try {
    fileWatch_ = container_.listen(provider, [this](const auto&, const AsyncValue<std::shared_ptr<const td_api::File>>& now) {
      if (now.hasValue() && now.value() != nullptr) {
        setFile(now.value());
        if (onChange_) onChange_();
      }
    });
    // Takes the state already known without calling onChange_: the constructor needs no repaint,
    // and the motion callback calls it itself.
    const auto value = container_.read(provider);
    if (value.hasValue() && value.value() != nullptr) setFile(value.value());
  } catch (const std::exception& e) {
    debugLog(std::string("video preview: file state unavailable: ") + e.what());
  }
}

void VideoThumb::followPoster() {
  const td_api::Thumbnail* thumbnail = inputs_.thumbnail.get();
  if (thumbnail == nullptr || isMpeg4(thumbnail) || thumbnail->file == nullptr) return;
  const std::int32_t id = thumbnail->file->id;
  try {
    // Only the poster is fetched for every preview shown.
    posterWatch_ = container_.listen(fileProvider(id), [this](const auto&, const AsyncValue<std::shared_ptr<const td_api::File>>& now) {
      if (now.hasValue() && now.value() != nullptr) {
        setPosterFile(now.value());
        if (onChange_) onChange_();
      }
    });
    const auto value = container_.read(fileProvider(id));
    // Until the provider has a value, the file from the message is tried, so a thumbnail already
    // on disk shows at once.
    setPosterFile(value.hasValue() && value.value() != nullptr ? value.value() : thumbnail->file);
  } catch (const std::exception& e) {
    debugLog(std::string("video preview: poster unavailable: ") + e.what());
  }
}

void VideoThumb::setFile(std::shared_ptr<const td_api::File> file) {
  // Keeps file_ on the id it was built with and never lets it become null through an update.
  if (file != nullptr && file->id == file_->id) file_ = std::move(file);
}

void VideoThumb::setPosterFile(const std::shared_ptr<const td_api::File>& file) {
  // Updates of an unfinished download are dropped, so the minithumbnail or the black box stays
  // until the whole poster is there.
  if (!complete(file.get())) return;
  const QString path = QString::fromStdString(file->local->path);
  // Repeated updates for the same finished file must not decode it again. The path is stored
  // before decoding, so a picture that fails to decode is not retried either.
  if (path == posterPath_) return;
  posterPath_ = path;
  // Twice the display size: sharp on dense screens, and a thumbnail is small anyway.
  poster_ = decodePicture(path, (size() * 2).toSize());
}

bool VideoThumb::downloaded() const { return complete(file_.get()); }

QString VideoThumb::livePath() const {
  if (covered_ || !autoplays(inputs_, motion_) || !downloaded()) return {};
  return QString::fromStdString(file_->local->path);
}

QString VideoThumb::stillLabel() const {
  if (inputs_.isAnimation) return QStringLiteral("GIF");
  return formatDuration(std::chrono::seconds(inputs_.duration)) + QStringLiteral("  ") +
         formatFileSize(sizeOf(file_.get()));
}

void VideoThumb::paintPoster(QPainter& p, const QRectF& box) const {
  p.save();
  // Intersecting keeps the clip that the caller has set, and the restore below brings it back
  // unchanged.
  p.setClipRect(box, Qt::IntersectClip);
  if (!poster_.isNull()) {
    drawFitted(p, poster_, box, ImageFit::Cover);
  } else if (!minithumbnail_.isNull() && inputs_.thumbnail != nullptr && !isMpeg4(inputs_.thumbnail.get())) {
    drawFitted(p, minithumbnail_, box, ImageFit::Cover);
  } else {
    p.fillRect(box, black(kEmptyPosterOpacity));
  }
  if (covered_) {
    // A covered preview uses the minithumbnail even where the branch above chose the black box, as
    // for an MPEG-4 thumbnail.
    const QImage& source = !poster_.isNull() ? poster_ : minithumbnail_;
    if (!source.isNull()) {
      // The aspect ratio is dropped on purpose: the 4 × 4 picture is stretched over the whole box,
      // so it leaves no uncovered edge.
      const QImage tiny = source.scaled(kCoverPixels, kCoverPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      drawFitted(p, tiny, box, ImageFit::Fill, true);
    }
    p.fillRect(box, black(kCoverVeil));
  }
  p.restore();
}

void VideoThumb::paintLiveLabel(QPainter& p, const QRectF& box, const UiTheme& theme) const {
  if (inputs_.isAnimation) return;
  const QFont font = theme.font(kLiveText);
  const QFontMetricsF metrics(font);
  const QString text = formatDuration(std::chrono::seconds(inputs_.duration));
  const double icon = kMutedSize * theme.textScale;
  const double height = std::max(metrics.height(), icon) + 2 * kLivePadY;
  // Padding, text, gap, icon, padding: a text 28 wide at text scale 1 gives 7 + 28 + 4 + 15 + 7 =
  // 61.
  const double width = kLivePadX + metrics.horizontalAdvance(text) + kMutedGap + icon + kLivePadX;
  const QRectF label(box.left() + kLabelInset, box.top() + kLabelInset, width, height);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(black(kLabelOpacity));
  // A radius above half the height would be too large for the corners. At text scale 1 the height
  // is at least 15 + 2 * 3 = 21, so the radius stays 10.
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

void VideoThumb::paint(QPainter& p, const QRectF& box, const UiTheme& theme) const {
  paintPoster(p, box);
  // The disc and the still label are left out here, as they would stand in the way of a playing
  // video.
  if (!livePath().isEmpty()) {
    // A LoopingVideo plays over it once the list gives this preview the player.
    paintLiveLabel(p, box, theme);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double disc = kDiscIcon + 2 * kDiscPad;
  const QRectF discBox(box.center().x() - disc / 2, box.center().y() - disc / 2, disc, disc);
  p.setBrush(black(kDiscOpacity));
  p.drawEllipse(discBox);
  const QRectF iconBox = discBox.adjusted(kDiscPad, kDiscPad, -kDiscPad, -kDiscPad);
  if (inputs_.isAnimation) {
    p.setFont(iconFont(iconBox.height()));
    p.setPen(kOverlayInk);
    p.drawText(iconBox, Qt::AlignCenter, QString(QChar(kGifGlyph)));
  } else {
    paintIcon(p, Icon::Play, iconBox, kOverlayInk);
  }

  const QFont font = theme.font(kStillText);
  const QFontMetricsF metrics(font);
  const QString text = stillLabel();
  // The arrow tells that the video is not local yet. Animations show just their fixed label.
  const bool arrow = !inputs_.isAnimation && !downloaded();
  const double arrowSize = kArrowSize * theme.textScale;
  const double height = std::max(metrics.height(), arrow ? arrowSize : 0.0) + 2 * kStillPadY;
  const double textWidth = metrics.horizontalAdvance(text) + 1;
  const double width = kStillPadX + (arrow ? arrowSize + kArrowGap : 0) + textWidth + kStillPadX;
  // The label never passes the box less its insets: in a box 120 wide it ends at 104.
  const QRectF label(box.left() + kLabelInset, box.top() + kLabelInset, std::min(width, box.width() - 2 * kLabelInset),
                     height);
  p.setBrush(black(kLabelOpacity));
  const double radius = std::min(kStillRadius, height / 2);
  p.drawRoundedRect(label, radius, radius);
  double x = label.left() + kStillPadX;
  if (arrow) {
    paintIcon(p, Icon::Download, QRectF(x, label.center().y() - arrowSize / 2, arrowSize, arrowSize), kOverlayInk);
    x += arrowSize + kArrowGap;
  }
  p.setFont(font);
  p.setPen(kOverlayInk);
  // The text gets what the arrow and the padding leave, and is elided to it. In a label 104 wide
  // at text scale 1, the arrow leaves 104 - 6 - 14 - 3 - 6 = 75.
  p.drawText(QRectF(x, label.top(), label.right() - kStillPadX - x, height),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             metrics.elidedText(text, Qt::ElideRight, label.right() - kStillPadX - x));
  p.restore();
}

void VideoThumb::tap(QWidget* context) {
  // The first tap on a covered preview just uncovers it; opening takes a second one. The repaint
  // then follows livePath(), which may no longer be empty.
  if (covered_) {
    covered_ = false;
    if (onChange_) onChange_();
    return;
  }
  if (inputs_.message == nullptr || inputs_.isAnimation) {
    // Passes the followed file_ and not the copy in the inputs, so the player gets the latest
    // known state.
    if (actions_.openPlayer) actions_.openPlayer(context, file_, inputs_.isAnimation);
    return;
  }
  if (actions_.openGallery) actions_.openGallery(context, inputs_.message);
}

}  // namespace norvel
