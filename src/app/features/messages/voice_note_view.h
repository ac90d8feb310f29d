#pragma once

#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace norvel {

class MediaHost;

// What the audio player shows of one file: whether it is the player's current item, whether it
// plays (its state says playing and it has not completed), its position and speed. Read from
// the list's MediaHost at paint time; all zero when the file is not current or there is none.
struct PlayerView {
  bool current = false;
  bool playing = false;
  std::int64_t positionMs = 0;
  std::optional<std::int64_t> durationMs;  // of the item loaded, when the player knows it
  double speed = 1.0;

  static PlayerView of(const MediaHost* host, std::int64_t fileId);
};

// The row of a voice message inside a bubble, painted by the list's delegate (no widget, no
// player of its own): a primary disc of radius 22 (a spinner while the file downloads, else play
// or pause), the waveform over the time, the speed chip while the audio player holds the note,
// and the speech-to-text button; below the row the recognition result, when there is one, and
// under a recognised text the row that rates it (its state kept by the MediaHost per message).
//
// The voice file is fetched (priority 16) as soon as the row is painted. Current, playing and
// progress come from the program's audio player: the row only reflects it when something else
// made this note its current item. A tap on the disc fetches the file at priority 32 when it is
// not on disk and opens it with the system's application while the list still shows the row; it
// never starts the player. Showing or opening a note marks nothing listened. A plain value like
// every media view; UI thread.
class VoiceNoteView final : public MediaView {
 public:
  static constexpr double kDiscRadius = 22;
  static constexpr double kWaveWidth = 150;
  static constexpr double kWaveHeight = 26;
  static constexpr int kOpenPriority = 32;

  enum class Result { None, Text, Pending, Error };
  enum class Hit { None, Play, Speed, SpeechToText, RateGood, RateBad };

  VoiceNoteView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::VoiceNote> note,
                double maxWidth, const Strings& strings, const Theme& theme);

  const td_api::VoiceNote& note() const { return *note_; }
  std::int64_t fileId() const;
  // The voice file as the list knows it now (followed and fetched from the first call).
  std::shared_ptr<const td_api::File> file(MediaHost* host) const;

  // Played share in 0..1: position / duration while current with a duration above 0, else 0.
  static double progressOf(const PlayerView& player, std::int64_t durationSeconds);
  // The position while current and above 0, else the duration, as m:ss (h:mm:ss from an hour).
  static QString timeTextOf(const PlayerView& player, std::int64_t durationSeconds);
  // "1x", "1.5x", "2x": a whole speed without decimals.
  static QString speedTextOf(double speed);
  Result result() const { return result_; }
  // The text shown under the row: the recognised text, the partial one with "…", or the error.
  const QString& resultText() const { return resultText_; }
  // The speech-to-text button cannot be pressed while the text is there.
  bool speechToTextEnabled() const { return result_ != Result::Text; }
  // A recognised text is followed by the row that rates the recognition.
  bool showsRating() const { return result_ == Result::Text && message_ != nullptr; }
  // The rating row's box in `box`'s coordinates while it shows.
  QRectF ratingRect(const QRectF& box) const;

  // What lies at `at` in a view placed at `box`.
  Hit hitAt(QPointF at, const QRectF& box) const;
  // The speed chip's box while it shows, in `box`'s coordinates.
  QRectF chipRect(const QRectF& box) const;
  QRectF waveRect(const QRectF& box) const;
  QRectF timeRect(const QRectF& box) const;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::VoiceNote> note_;
  Result result_ = Result::None;
  QString resultText_;
  double resultHeight_ = 0;
  double chipWidth_ = 0;
  QString ratedText_;
};

}  // namespace norvel
