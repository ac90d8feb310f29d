/*
 * Draws photos and video stills in message bubbles, alone or as an album, and handles taps on
 * them. PhotoView and AlbumTile choose a file and hand it to paintMediaPicture, which layers fill,
 * cover, minithumbnail and picture. What changes over time (downloads, lifted covers, decoded
 * images) is asked of the MediaHost at each paint or tap, while the views keep the message and
 * what they derived from it at construction. Painting also works without a host, but then shows no
 * images. AlbumGrid fixes its cell boxes once, and paint and tap shift the same boxes to the place
 * of the bubble.
 */
#include "app/features/messages/photo_view.h"

#include "app/core/formatters/value_formatters.h"
#include "app/features/messages/blocked_file_view.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/features/messages/message_media.h"
#include "app/widgets/banded_fill.h"
#include "app/widgets/icons.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {

namespace {

// The icons (icons.h) this file draws, by their role here.
constexpr Icon kPlayCircleGlyph = Icon::PlayCircle;

constexpr double kPhotoDiscIcon = 28;
constexpr double kDiscPadding = 10;
constexpr double kPhotoDiscOpacity = 0.45;
constexpr double kAlbumGap = 2;
constexpr double kColumnGap = 4;
constexpr double kTileFill = 0.12;
constexpr double kVideoFill = 0.26;
constexpr double kPhotoPlayIcon = 40;
constexpr double kPhotoLabelOpacity = 0.54;
constexpr double kLabelRadius = 6;
constexpr double kPhotoLabelSize = 11.5;
// Under a spoiler cover that is not decoded yet: dark enough that nothing shows through.
constexpr QRgb kCoverFill = 0xFF2B2B2B;

// A painter without a device counts as unscaled.
double dprOf(const QPainter& p) { return p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0; }

}  // namespace

// Returns whether the picture's file is on disk, not whether an image was drawn. Each return path
// needs its own restore, because the clip set here would otherwise stay on the caller's painter.
bool paintMediaPicture(QPainter& p, const QRectF& box, MediaHost* host, const MediaPicture& picture, std::int64_t owner,
                       bool covered, const QColor& fill) {
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  if (fill.alpha() > 0) fillRectInBands(p, box, fill);
  std::shared_ptr<const td_api::File> file = picture.file;
  // The host's file replaces the message's own, which may date from before the download; the path
  // and the result below rest on the newer one.
  if (host != nullptr && file != nullptr) file = host->file(file, picture.download, owner);
  const bool local = isOnDisk(file.get());
  const QSize device = deviceSize(p, box);
  const QString path = local ? QString::fromStdString(file->local->path) : QString();
  // This branch returns before the clear picture or the plain minithumbnail can be drawn. The
  // cover is made from the file if it is local, else from the minithumbnail; with neither, or
  // without a host, an opaque fill hides the box.
  if (covered) {
    QImage cover;
    if (host != nullptr) {
      if (local) cover = host->cover(path, device, dprOf(p));
      if (cover.isNull()) cover = host->coverOfMinithumbnail(picture.minithumbnail.get(), device, dprOf(p));
    }
    if (cover.isNull()) {
      fillRectInBands(p, box, QColor::fromRgba(kCoverFill));
    } else {
      drawFitted(p, cover, box, ImageFit::Cover, true);
    }
    p.restore();
    return local;
  }
  QImage image;
  if (host != nullptr && local) image = host->picture(path, device);
  // The minithumbnail stands in whenever there is no picture yet, be it that the file is not local
  // or that the host returned a null image for it.
  if (image.isNull() && host != nullptr) {
    const QImage mini = host->minithumbnail(picture.minithumbnail.get());
    if (!mini.isNull()) drawFitted(p, mini, box, ImageFit::Cover, true);
  } else if (!image.isNull()) {
    drawFitted(p, image, box, ImageFit::Cover, true);
  }
  p.restore();
  return local;
}

// The disc is 28 + 2 * 10 = 48 across whatever the box measures: in a 200 × 100 box at the origin
// it starts at (76, 26).
QRectF downloadDiscRect(const QRectF& box) {
  const double side = kPhotoDiscIcon + 2 * kDiscPadding;
  return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

void paintDownloadDisc(QPainter& p, const QRectF& box) {
  const QRectF disc = downloadDiscRect(box);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(blackAt(kPhotoDiscOpacity));
  p.drawEllipse(disc);
  paintIcon(p, Icon::Download, disc.adjusted(kDiscPadding, kDiscPadding, -kDiscPadding, -kDiscPadding), Qt::white);
  p.restore();
}

// ---- a single photo -----------------------------------------------------------------------

PhotoView::PhotoView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Photo> photo,
                     double maxWidth, bool hasSpoiler)
    : message_(std::move(message)), photo_(std::move(photo)), hasSpoiler_(hasSpoiler) {
  if (photo_ != nullptr) best_ = bestPhotoSize(*photo_, 800);
  // A null best_ is the mark the other methods test first: loads and tap then return false and
  // paint draws nothing.
  if (best_ == nullptr) return;  // no sizes: nothing to draw
  const QSizeF display = fitMediaSize(static_cast<double>(best_->width), static_cast<double>(best_->height), maxWidth);
  size_ = display;
}

// Decides whether the photo is fetched and shown or waits behind the download disc. paint and tap
// both ask it, so a tap requests a download exactly when the disc is what a paint with this host
// would show.
bool PhotoView::loads(MediaHost& host) const {
  if (best_ == nullptr) return false;
  if (host.autoDownloadPhotos() || host.downloadRequested(message_->id)) return true;
  // Already downloaded: the file as the message has it, or as the list has seen it since.
  if (isOnDisk(best_->photo.get())) return true;
  // The false is the download argument: finding out whether the file is there must not itself
  // fetch it.
  return isOnDisk(host.file(best_->photo, false, message_->id).get());
}

void PhotoView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (best_ == nullptr) return;
  const bool load = host != nullptr && loads(*host);
  const bool covered = host != nullptr ? host->covered(message_->id, hasSpoiler_) : hasSpoiler_;
  paintMediaPicture(p, box, host, {best_->photo, photo_->minithumbnail, load}, message_->id, covered,
                    withOpacity(theme.hint, 0.18));
  // Drawn after the picture, so the disc also lies on top of a spoiler cover. Without a host
  // `load` is false and the disc appears too.
  if (!load) paintDownloadDisc(p, box);
}

// One tap does one step, in this order: request the download, lift the cover, open the gallery. A
// covered photo that is not loaded therefore does not open on the first tap.
bool PhotoView::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  if (best_ == nullptr) return false;
  if (!loads(host)) {
    host.requestDownload(message_->id);
  } else if (host.covered(message_->id, hasSpoiler_)) {
    host.lift(message_->id);
  } else {
    openMediaGallery(context, message_);
  }
  return true;
}

// ---- album cells --------------------------------------------------------------------------

AlbumTile::AlbumTile(std::shared_ptr<const td_api::Message> message, QSizeF size, const MediaContext& context)
    : message_(std::move(message)) {
  size_ = size;
  // Reads the message without a null check, so a tile needs a real one; AlbumGrid removes null
  // entries before it builds tiles.
  verdict_ = mediaVerdict(*message_, context.fileGuard, context.myId);
  // Only a blocked tile shows a text.
  if (verdict_) blockedText_ = context.strings.t(u"file_blocked");
  hasSpoiler_ = hasMediaSpoiler(*message_);
  if (const auto* video = td_api::as<td_api::MessageVideo>(message_->content.get()); video != nullptr && video->video) {
    duration_ = formatDuration(std::chrono::seconds(video->video->duration));
  }
}

// The verdict comes first, so a blocked tile asks the host for no file. After that a photo, a
// video and anything else each have their own branch, and a plain fill is the fallback.
void AlbumTile::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (verdict_) {
    paintBlockedTile(p, box, blockedText_, theme);
    return;
  }
  const td_api::MessageContent* content = message_->content.get();
  const bool covered = host != nullptr ? host->covered(message_->id, hasSpoiler_) : hasSpoiler_;
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(content)) {
    const auto size = photo->photo != nullptr ? bestPhotoSize(*photo->photo, 600) : nullptr;
    if (size == nullptr) {
      fillRectInBands(p, box, blackAt(kTileFill));
      return;
    }
    // The download argument is true whatever autoDownloadPhotos says, unlike in PhotoView, and so
    // a tile has no download disc.
    paintMediaPicture(p, box, host, {size->photo, photo->photo->minithumbnail, true}, message_->id, covered,
                      blackAt(kTileFill));
    return;
  }
  if (const auto* video = td_api::as<td_api::MessageVideo>(content); video != nullptr && video->video != nullptr) {
    const auto& thumbnail = video->video->thumbnail;
    // An MPEG-4 thumbnail is a moving clip and cannot be drawn as a picture; it is treated as if
    // there were no thumbnail.
    const bool still = thumbnail != nullptr && thumbnail->file != nullptr &&
                       td_api::as<td_api::ThumbnailFormatMpeg4>(thumbnail->format.get()) == nullptr;
    if (still) {
      paintMediaPicture(p, box, host, {thumbnail->file, video->video->minithumbnail, true}, message_->id, covered,
                        blackAt(kVideoFill));
    } else if (covered) {
      // With a null file the cover can only come from the minithumbnail, or else be the opaque
      // fill, so a covered video without a still remains hidden.
      paintMediaPicture(p, box, host, {nullptr, video->video->minithumbnail, true}, message_->id, true,
                        blackAt(kVideoFill));
    } else {
      fillRectInBands(p, box, blackAt(kVideoFill));
    }
    if (covered) return;  // the cover shows no more of the video than of a photo
    const QRectF play(box.center().x() - kPhotoPlayIcon / 2, box.center().y() - kPhotoPlayIcon / 2, kPhotoPlayIcon,
                      kPhotoPlayIcon);
    paintContentGlyph(p, kPlayCircleGlyph, play, Qt::white);
    const QFont font = theme.font(kPhotoLabelSize);
    const QFontMetricsF metrics(font);
    // The label grows with its text: 5 of padding at either side, 1 above and below, set 6 in from
    // the tile's top left corner.
    const QRectF label(box.left() + 6, box.top() + 6, metrics.horizontalAdvance(duration_) + 2 * 5,
                       metrics.height() + 2 * 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(blackAt(kPhotoLabelOpacity));
    p.drawRoundedRect(label, kLabelRadius, kLabelRadius);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, duration_);
    p.restore();
    return;
  }
  fillRectInBands(p, box, blackAt(kTileFill));
}

bool AlbumTile::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  if (verdict_) return true;  // nothing of a blocked file opens
  if (host.covered(message_->id, hasSpoiler_)) {
    host.lift(message_->id);
    return true;
  }
  // The 0 stands for missing content and matches neither kind, so such a tile takes the tap
  // without opening anything.
  const std::int32_t kind = message_->content != nullptr ? message_->content->getId() : 0;
  if (kind == td_api::MessagePhoto::ID || kind == td_api::MessageVideo::ID) openMediaGallery(context, message_);
  return true;
}

// ---- the grid -----------------------------------------------------------------------------

AlbumGrid::~AlbumGrid() = default;

AlbumGrid::AlbumGrid(std::vector<std::shared_ptr<const td_api::Message>> album, double maxWidth,
                     const MediaContext& context, const Theme& theme) {
  // Must come first: the kind check, the cells and the row count below all rely on there being no
  // null messages.
  std::erase(album, nullptr);
  // A single item that is neither photo nor video turns the whole album into a column of full
  // MessageMedia views; the tiled grid is for photos and videos alone.
  column_ = std::any_of(album.begin(), album.end(), [](const auto& m) {
    const std::int32_t kind = m->content != nullptr ? m->content->getId() : 0;
    return kind != td_api::MessagePhoto::ID && kind != td_api::MessageVideo::ID;
  });
  if (column_) {
    double y = 0;
    double width = 0;
    for (const auto& message : album) {
      auto view = std::make_unique<MessageMedia>(message, maxWidth, context, theme);
      const QSizeF size = view->size();
      cells_.push_back({QRectF(0, y, size.width(), size.height()), std::move(view)});
      // The gap is added after every cell, the last included: cells 100 and 50 high start at 0 and
      // 104 and give a height of 158.
      y += size.height() + kColumnGap;
      width = std::max(width, size.width());
    }
    size_ = QSizeF(width, y);
    return;
  }
  double y = 0;
  std::size_t next = 0;
  const std::vector<int> rows = albumRows(static_cast<int>(album.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int count = rows[r];
    // With maxWidth 300, three items form rows of 1 and 2: the first is 0.66 * 300 = 198 high, the
    // second 300 / 2 = 150 with cells (300 - 2) / 2 = 149 wide. The height is 198 + 2 + 150 = 350.
    const double height = count == 1 ? 0.66 * maxWidth : maxWidth / count;
    const double cell = (maxWidth - kAlbumGap * (count - 1)) / count;
    for (int c = 0; c < count; ++c) {
      const QRectF rect(c * (cell + kAlbumGap), y, cell, height);
      // `next` runs on across the rows and is not checked against the album, so the lengths from
      // albumRows must not add up to more than its size.
      cells_.push_back({rect, std::make_unique<AlbumTile>(album[next++], rect.size(), context)});
    }
    y += height + (r + 1 < rows.size() ? kAlbumGap : 0);
  }
  size_ = QSizeF(maxWidth, y);
}

void AlbumGrid::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  for (const Cell& cell : cells_) cell.view->paint(p, cell.rect.translated(box.topLeft()), host, theme);
}

// The cell gets its box already shifted, in the same coordinates as `at` and as in paint. The
// first cell hit gives the result; a tap in a gap returns false.
bool AlbumGrid::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  for (const Cell& cell : cells_) {
    const QRectF rect = cell.rect.translated(box.topLeft());
    if (rect.contains(at)) return cell.view->tap(at, rect, host, context);
  }
  return false;
}

}  // namespace norvel
