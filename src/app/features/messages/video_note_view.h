#pragma once

#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace norvel {

class LocalVideoPlayer;
class VideoNoteState;
class MediaHost;

// The round video of a video-note message, drawn bare (no bubble), painted by the list's
// delegate (no widget, no player of its own): the thumbnail in a circle (from its minithumbnail
// first; a dark disc without one), a ring of the download's progress while the file is not on
// disk, the play icon while the sound playback is paused, and the clock pill (the duration with
// the unviewed dot and the muted mark in the preview; the time left with sound).
//
// The file is fetched (priority 16) as soon as the note is painted. Once it is on disk the note
// is a candidate of the list's live preview: when the list gives it the program's one player, it
// plays muted and looping over the thumbnail (only with video autoplay on). A tap plays it once
// from the start with sound in a larger circle (VideoNoteState); a further tap pauses or goes on;
// its end, a lost player (scrolled out, another claim, the gallery) or a file that cannot be
// played end the sound. A plain value like every media view; UI thread.
class VideoNoteView final : public MediaView {
 public:
  static constexpr double kPreviewShare = 0.6;
  static constexpr double kPreviewMax = 300;
  static constexpr double kSoundShare = 0.86;
  static constexpr double kSoundMax = 420;
  static constexpr double kRingBox = 52;

  VideoNoteView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::VideoNote> note,
                bool viewed, double maxWidth, const MediaContext& context);

  static double previewSide(double screenWidth);
  static double soundSide(double screenWidth);
  // Whole minutes with at least two digits, ":", the seconds with two: 75 s give 01:15, 5,400 s
  // give 90:00 (no hour field).
  static QString clockOf(std::int64_t seconds);

  std::int64_t owner() const;
  const td_api::VideoNote& note() const { return *note_; }
  bool viewed() const { return viewed_; }
  double screenWidth() const { return screenWidth_; }
  // The video file as the list knows it now (followed and fetched from the first call).
  std::shared_ptr<const td_api::File> file(MediaHost* host) const;
  // The local file once it is complete; empty before.
  QString localPath(MediaHost* host) const;
  // The sound playback's state, when the note was ever tapped in this list.
  VideoNoteState* state(const MediaHost* host) const;
  bool soundMode(const MediaHost* host) const;
  // What the clock shows: the time left with sound, else the note's duration.
  std::int64_t clockSeconds(const MediaHost* host) const;

  QPainterPath circle(const QRectF& box) const;
  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  // The picture in the circle: what the live video's placeholder shows too.
  void paintPicture(QPainter& painter, const QRectF& box, MediaHost* host) const;
  // The ring, the play icon and the clock pill: what the live video shows above its frames.
  void paintLayers(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const;
  // The note as the list's live preview, placed at `box` in its row; none while its file is
  // not on disk.
  std::optional<LivePreviewHost::Candidate> liveCandidate(const QRectF& box, MediaHost* host,
                                                          const QWidget* view) const;

  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::VideoNote> note_;
  bool viewed_ = false;
  double screenWidth_ = 0;
};

// What one video note of a list keeps while it plays with sound, across rebuilds of its view:
// the sound mode, the player it borrowed from the list's live preview, and the side's animation
// (260 ms, ease-out cubic) between the preview's and the sound's. The player stays the live
// preview's: losing it (scrolled out, another claim, the gallery opened) ends the sound.
// Entering sound for an incoming note tells the server its content was opened (in ghost mode
// the account's send path keeps that back). Owned by the list's MediaHost from the first tap; UI thread. Each animation step asks
// the list to build the note's row again (MediaHost::sizeChanged).
class VideoNoteState final : public QObject {
 public:
  static constexpr int kGrowMs = 260;

  VideoNoteState(MediaHost& host, std::shared_ptr<const td_api::Message> message);
  ~VideoNoteState() override;

  static VideoNoteState* of(const MediaHost* host, std::int64_t messageId);
  static VideoNoteState& ensure(MediaHost& host, const std::shared_ptr<const td_api::Message>& message);

  bool sound() const { return sound_; }
  // 0 at the preview's side, 1 at the sound's; animated.
  double growth() const { return growth_; }
  LocalVideoPlayer* player() const;

  // A tap on the note whose file is at `path`.
  void tap(const QString& path);
  // The list's live preview of this note has its player ready.
  void playerReady(LocalVideoPlayer& player);

 private:
  void enterSound(LocalVideoPlayer& player);
  void lost();
  void onTick();
  void onEnded();
  void animateTo(double target);
  void changed();
  void sendOpened();

  MediaHost& host_;
  std::shared_ptr<const td_api::Message> message_;
  QPointer<LocalVideoPlayer> player_;
  QMetaObject::Connection ticks_;
  QMetaObject::Connection ends_;
  QMetaObject::Connection gone_;
  QVariantAnimation grow_;
  bool sound_ = false;
  bool wantSound_ = false;
  double growth_ = 0;
};

}  // namespace norvel
