#pragma once

#include "app/core/async/subscription.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace norvel {

class Playback;

// The thin bar of the current track above a list: previous, play/pause, next, the title and
// subtitle, close, and a progress line under them. Hidden (no size) while nothing plays.
// Follows `playback`, which outlives it (the shell owns both). UI thread only.
class PlaybackBar final : public QWidget {
  Q_OBJECT

 public:
  PlaybackBar(Playback& playback, QWidget* parent = nullptr);
  ~PlaybackBar() override;

  // The progress line's fraction: position / duration clamped to 0..1, 0 without a duration.
  static double progressOf(std::int64_t positionMs, std::optional<std::int64_t> durationMs);
  QToolButton* playButton() const { return play_; }
  QString titleText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void refreshPlayButton();

  Playback& playback_;
  QToolButton* previous_;
  QToolButton* play_;
  QToolButton* next_;
  QToolButton* close_;
  QWidget* title_;
  Subscription nowPlaying_;
};

}  // namespace norvel
