#pragma once

#include "app/features/messages/media_view.h"

#include <QImage>

namespace norvel {

// What a picture of a media view shows: the file's picture once it is local and decoded,
// else its minithumbnail, else nothing (the caller's fill).
struct MediaPicture {
  std::shared_ptr<const td_api::File> file;                    // the file now, as the list knows it
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail;  // optional
  bool download = true;                                        // fetch the file (priority 16) while it is not complete
};

// Paints `picture` fitted to cover `box` (clipped to it) for the message `owner`; with `covered`
// only its spoiler cover, which never shows the picture itself: a blur of sigma 18 of the file
// or of its minithumbnail, and a dark box until one of them is ready. `fill` is painted under
// it first. Returns whether the file is complete.
bool paintMediaPicture(QPainter& painter, const QRectF& box, MediaHost* host, const MediaPicture& picture,
                       std::int64_t owner, bool covered, const QColor& fill);

// The round download disc in the middle of `box`: black at 45 % with a white download icon of
// 28 and 10 pixels around it.
void paintDownloadDisc(QPainter& painter, const QRectF& box);
QRectF downloadDiscRect(const QRectF& box);

// A single photo: the size chosen for 800 pixels fitted to the room, the picture with its
// minithumbnail first, the spoiler cover while it is covered, and the download disc while the
// photo is neither loaded automatically, asked for, nor downloaded. Taps, in order: load, lift
// the cover, open the gallery.
class PhotoView final : public MediaView {
 public:
  PhotoView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Photo> photo, double maxWidth,
            bool hasSpoiler);

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

  // Whether the photo is loaded now: automatic downloads, a tap asked for it, or it is local.
  bool loads(MediaHost& host) const;
  const td_api::PhotoSize* photoSize() const { return best_.get(); }

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::Photo> photo_;
  std::shared_ptr<const td_api::PhotoSize> best_;
  bool hasSpoiler_ = false;
};

// One cell of an album: a photo at its size for 600 pixels, a video's thumbnail with the play
// icon and its duration, a blocked file's compact card, or a faint box; the spoiler cover over
// a photo or video marked as one. A tap lifts the cover, else opens the gallery; a blocked
// cell takes taps and does nothing.
class AlbumTile final : public MediaView {
 public:
  AlbumTile(std::shared_ptr<const td_api::Message> message, QSizeF size, const MediaContext& context);

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

  bool blocked() const { return verdict_.has_value(); }
  const std::shared_ptr<const td_api::Message>& message() const { return message_; }

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::optional<FileVerdict> verdict_;
  QString blockedText_;
  QString duration_;
  bool hasSpoiler_ = false;
};

// An album: a grid of tiles in the rows of albumRows, every row as wide as the room, its cells
// sharing it with 2 pixels between cells and rows (a row of one cell is 0.66 of the width high,
// else the width over its count); an album holding anything but photos and videos is a column
// of each message's own media, 4 pixels under each.
class AlbumGrid final : public MediaView {
 public:
  AlbumGrid(std::vector<std::shared_ptr<const td_api::Message>> album, double maxWidth, const MediaContext& context,
            const Theme& theme);
  ~AlbumGrid() override;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

  bool column() const { return column_; }
  // The cells as laid out, from the view's top left.
  struct Cell {
    QRectF rect;
    std::unique_ptr<MediaView> view;
  };
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  bool column_ = false;
  std::vector<Cell> cells_;
};

}  // namespace norvel
