#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QThread;

namespace norvel {

class MediaFrame;

// Why a local video could not be played.
class VideoPlayerError : public std::runtime_error {
 public:
  explicit VideoPlayerError(const std::string& message) : std::runtime_error(message) {}
};

// What the views of a video read of its player.
struct VideoPlayerState {
  bool initialised = false;
  bool playing = false;
  std::int64_t positionMs = 0;
  std::int64_t durationMs = 0;
  QSize naturalSize;  // empty until the player knows it
  // Waiting for data of a streamed address before it can go on.
  bool buffering = false;
  bool operator==(const VideoPlayerState&) const = default;
};

// A video that stopped at its end: not playing, with the position within 200 ms of a known
// duration. A duration of 0 (some containers report none) is never an end: `ended` says so.
bool isAtEnd(const VideoPlayerState& state);

// The player of one local video file. The view that shows the video owns it (through
// LivePlayerSlot), creates it for a path, initialises it once and releases it when it goes.
//
// Emits `changed` once after every change of `state()`, `frameChanged` when a new picture is
// ready and `ended` once each time playback reaches the end (never while looping). After
// `release` nothing plays, the file is let go, and every call but `state` does nothing.
// UI thread only.
class LocalVideoPlayer : public QObject {
  Q_OBJECT

 public:
  static constexpr double kMinSpeed = 0.25;
  static constexpr double kMaxSpeed = 2.0;

  explicit LocalVideoPlayer(QString path, QObject* parent = nullptr) : QObject(parent), path_(std::move(path)) {}

  const QString& path() const { return path_; }
  const VideoPlayerState& state() const { return state_; }

  // Opens the file; fails with VideoPlayerError when it cannot be played or the player is
  // released first. Call it once.
  virtual QCoro::Task<void> initialise() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(std::int64_t positionMs) = 0;
  virtual void setLooping(bool looping) = 0;
  // 0 (muted) to 1; values outside are clamped.
  virtual void setVolume(double volume) = 0;
  // kMinSpeed to kMaxSpeed; values outside are clamped.
  virtual void setSpeed(double speed) = 0;
  virtual void release() = 0;
  bool isReleased() const { return released_; }

  // The latest picture; null before the first.
  virtual QImage currentFrame() const = 0;

 Q_SIGNALS:
  void changed();
  void frameChanged();
  void ended();

 protected:
  // Stores the new state and emits `changed` when it differs.
  void setState(const VideoPlayerState& state);
  void markReleased() { released_ = true; }

 private:
  QString path_;
  VideoPlayerState state_;
  bool released_ = false;
};

class QtVideoEngine;

// The player over the media module's player (app/core/media_player.h, Qt Multimedia), made on
// first use with its frame sink and audio output; the first one made loads the module. `initialise` completes on LoadedMedia and fails on InvalidMedia, on an
// error or after 15 s without an answer.
//
// The media player and its sink live on a thread of their own: GStreamer builds and tears down
// its pipeline synchronously (stopping or letting go of a playing clip blocks for about 300 ms),
// which would stall the list that scrolls a preview away. The calls are handed to that thread,
// and what the player reports comes back to this object's thread; `state` follows a turn later.
// Releasing hands the teardown to the thread, which ends when it is done.
class QtVideoPlayer final : public LocalVideoPlayer {
  Q_OBJECT

 public:
  explicit QtVideoPlayer(QString path, QObject* parent = nullptr);
  ~QtVideoPlayer() override;

  QCoro::Task<void> initialise() override;
  void play() override;
  void pause() override;
  void seek(std::int64_t positionMs) override;
  void setLooping(bool looping) override;
  void setVolume(double volume) override;
  void setSpeed(double speed) override;
  void release() override;
  QImage currentFrame() const override;

  // Whether the media player exists yet (it is made by the first call that needs it).
  bool hasMediaPlayer() const { return engine_ != nullptr; }

  // What the media player holds now, asked on its thread (waits for the calls before it).
  struct Applied {
    double rate = 0;
    int loops = 0;      // MediaPlayer::kInfinite: for ever
    float volume = -1;  // -1 without an audio output
  };
  Applied applied() const;

  // Waits until the threads of released players have torn them down (at most `timeoutMs`
  // each); the application does so before it goes.
  static void waitForTeardowns(int timeoutMs = 3000);

 private:
  struct Pending;
  void ensureEngine();
  void settle(std::exception_ptr failure);

  QtVideoEngine* engine_ = nullptr;  // the media player's side, on its thread
  QThread* thread_ = nullptr;
  std::shared_ptr<const MediaFrame> frame_;
  mutable QImage image_;
  mutable bool imageStale_ = false;
  std::unique_ptr<Pending> pending_;
  bool looping_ = false;
  double volume_ = 1.0;
  double speed_ = 1.0;
};

// The player for `path` that the window of `context` makes (PlatformServices::makeVideoPlayer,
// else a QtVideoPlayer).
std::unique_ptr<LocalVideoPlayer> makeVideoPlayer(const QWidget* context, const QString& path);

// The one live video player of the program. Decoding several videos at once costs more than the
// user gains, so the message previews, video notes and gallery pages take turns: each asks the
// slot for a player and shows its poster or thumbnail whenever it holds none.
//
// `claim` releases the previous holder's player (its `lost` callback runs, as after a failed
// start) and hands the new owner its player; the player is released at once, with no callback,
// when its owner is hidden or destroyed (a gallery page keeps it while the window is only
// minimised), and `release` gives it up (an owner scrolled out of its list's built area). A gallery page claims with priority: while one holds the slot, the
// message previews' claims are refused. The callbacks run only while their owner lives.
// Process-wide, UI thread only.
class LivePlayerSlot final : public QObject {
  Q_OBJECT

 public:
  enum class Priority { Preview, Gallery };

  struct Claim {
    QString path;
    Priority priority = Priority::Preview;
    // The player is initialised and still the owner's: set it up and show it.
    std::function<void(LocalVideoPlayer&)> ready;
    // It could not be initialised (the error's text): keep the poster.
    std::function<void(const QString& error)> failed;
    // Another owner took the slot, or the owner was hidden: back to the poster.
    std::function<void()> lost;
  };

  static LivePlayerSlot& instance();

  // Gives `owner` a new player of `request.path` and starts initialising it; returns it, or
  // null when the claim is refused (a preview while a gallery page holds the slot).
  LocalVideoPlayer* claim(QWidget* owner, Claim request);
  // Releases the player of `owner`, if it holds the slot; no callback runs.
  void release(const QWidget* owner);

  QWidget* owner() const { return owner_; }
  LocalVideoPlayer* player() const { return player_.get(); }
  // The player of `owner`, or null when it holds none.
  LocalVideoPlayer* playerOf(const QWidget* owner) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LivePlayerSlot() = default;
  void drop(bool tellOwner);

  QPointer<QWidget> owner_;
  QWidget* ownerAddress_ = nullptr;  // compared only, for an owner being destroyed
  Priority priority_ = Priority::Preview;
  std::unique_ptr<LocalVideoPlayer> player_;
  std::function<void()> lost_;
  QMetaObject::Connection ownerGone_;
  std::uint64_t generation_ = 0;
};

// Paints the latest frame of a player, fitted inside the view with its proportions kept
// (letterboxed, nothing painted beside it), optionally clipped to a circle; nothing without a
// player or a frame. Drawn by hand rather than with QVideoWidget so that it clips and renders
// offscreen.
class VideoFrameView final : public QWidget {
 public:
  explicit VideoFrameView(QWidget* parent = nullptr);

  void setPlayer(LocalVideoPlayer* player);
  LocalVideoPlayer* player() const { return player_; }
  void setCircle(bool circle);
  // Where the frame is drawn now; empty without a frame.
  QRectF frameRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<LocalVideoPlayer> player_;
  QMetaObject::Connection frames_;
  bool circle_ = false;
};

}  // namespace norvel
