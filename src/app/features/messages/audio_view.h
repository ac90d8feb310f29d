#pragma once

#include "app/features/messages/media_view.h"
#include "app/features/messages/voice_note_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;
class QWidget;

namespace norvel {

class MediaHost;

// The row of a music or other audio file inside a bubble, painted by the list's delegate (no
// widget, no player of its own): a primary disc of radius 24 (close while the file downloads,
// with a ring of its progress over it, else play or pause), the title (or the file name) and the
// performer, a seek bar while the program's audio player holds the file, and the status line.
//
// The file shown is the latest update of its state the list's MediaHost has, else the account's
// cached copy, else the message's; showing the row fetches nothing. A tap on the disc cancels a
// running download and does nothing else; on the program's current track it pauses or plays
// on; otherwise it fetches the file at priority 32 and, while the list still shows the row,
// plays it in the program's audio player (Playback, whose playback bar then shows it). Only a
// row with no such player around it (or of no message) opens the file with the system's
// application. A tap on the seek bar moves the player there. Whether the row is current is read when it is
// built (the seek bar takes room), so the list builds it again when the player's item changes.
// A plain value like every media view; UI thread.
class AudioView final : public MediaView {
 public:
  static constexpr double kDiscRadius = 24;
  static constexpr double kRingWidth = 2.5;
  static constexpr double kSeekHeight = 22;
  static constexpr double kTrack = 2.5;
  static constexpr double kThumbRadius = 6;
  static constexpr int kOpenPriority = 32;

  AudioView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Audio> audio, double maxWidth,
            const MediaContext& context, const Theme& theme);

  const td_api::Audio& audio() const { return *audio_; }
  std::int64_t fileId() const;
  // The file as the list knows it now (followed, never fetched).
  std::shared_ptr<const td_api::File> file(MediaHost* host) const;
  // The title, or the file name when it has none.
  const QString& title() const { return title_; }
  // Whether a performer line shows.
  bool hasPerformer() const { return !performer_.isEmpty(); }
  // Whether the seek bar shows (the row was built while current, with a duration).
  bool hasSeekBar() const { return seekBar_; }

  // The duration in ms: the audio's own when at least a second, else the player's while current.
  static std::int64_t durationMsOf(const td_api::Audio& audio, const PlayerView& player);
  // The status line: the download's progress, else the position (and the duration) while
  // current, else the duration and the size.
  static QString statusLineOf(const td_api::File* file, const PlayerView& player, std::int64_t durationMs);
  // The seek bar's value: the position clamped to 0..duration.
  static std::int64_t seekValueOf(const PlayerView& player, std::int64_t durationMs);

  QRectF discRect(const QRectF& box) const;
  // The seek bar's box, empty when it does not show.
  QRectF seekRect(const QRectF& box, const Theme& theme) const;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  struct Lines;
  Lines linesOf(const QRectF& box, const Theme& theme) const;

  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::Audio> audio_;
  QString title_;
  QString performer_;
  bool seekBar_ = false;
};

}  // namespace norvel
