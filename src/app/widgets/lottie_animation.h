#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace rlottie {
class Animation;
}

namespace norvel {

// One Lottie animation (an animated sticker): plain JSON, or the gzip-compressed JSON of .tgs
// files (inflated with zlib, at most 16 MB). Renders frames with rlottie: one render at a time,
// on any one thread.
class LottieAnimation {
 public:
  static constexpr qsizetype kMaxJsonBytes = 16 * 1024 * 1024;

  // Nothing when the bytes are not a Lottie animation.
  static std::unique_ptr<LottieAnimation> fromData(const QByteArray& bytes);
  static std::unique_ptr<LottieAnimation> fromFile(const QString& path);
  ~LottieAnimation();

  int frameCount() const;
  double frameRate() const;
  QSize naturalSize() const;
  QImage frame(int index, QSize size) const;

 private:
  explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation);
  std::unique_ptr<rlottie::Animation> animation_;
};

// Whether `bytes` start like gzip data.
bool looksGzipped(const QByteArray& bytes);
// The whole inflated gzip member, or empty when it is not gzip, is damaged or inflates beyond
// `limit` bytes.
QByteArray gunzip(const QByteArray& bytes, qsizetype limit);

// Plays one Lottie animation for a view: frames are rendered off the UI thread at the size the
// view shows them (device pixels), at the animation's own rate but at most kMaxFrameRate frames
// a second (frames are skipped to keep its speed), looping or stopping on the last frame. It
// moves only while it is playing, shown and granted by the process-wide budget: of the players
// that want to move, the kMaxRunning shown most recently run and the others hold their frame; an
// exempt player (a one-off effect) always runs and counts for nobody. Until its first frame is
// there `frame()` is null; a file that cannot be read ends in `failed`. Emits `frameReady` when a
// new frame is there. UI thread; the renders hold their own copy of what they need, so a player
// may go at any time.
class LottiePlayer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRunning = 12;
  static constexpr double kMaxFrameRate = 30;

  // Reads and parses `path` (a .tgs or plain JSON) in the background.
  explicit LottiePlayer(QString path, QObject* parent = nullptr);
  explicit LottiePlayer(std::unique_ptr<LottieAnimation> animation, QObject* parent = nullptr);
  ~LottiePlayer() override;

  // The size of the frames, in device pixels; a change renders the current frame again.
  void setSize(QSize devicePixels);
  void setLooping(bool looping);
  void setPlaying(bool playing);
  void setShown(bool shown);
  void setExempt(bool exempt);

  bool isLoaded() const { return shared_ != nullptr; }
  bool hasFailed() const { return failed_; }
  bool isPlaying() const { return playing_; }
  bool isShown() const { return shown_; }
  // Frames are advancing now.
  bool isRunning() const { return running_; }
  // The last frame rendered (null before the first) and its index.
  const QImage& frame() const { return image_; }
  int currentFrame() const { return frame_; }
  // The frame interval used while running.
  int intervalMs() const { return timer_.interval(); }

  // Players running now in the process, exempt ones included, and those rendering frames.
  static int runningCount();
  // Waits for the background loads and renders of every player (tests and benchmarks); their
  // results still arrive through the event loop.
  static bool waitForRenders(int msecs = -1);

 Q_SIGNALS:
  void frameReady();
  void failed();

 private:
  struct Channel;
  void loaded(std::shared_ptr<LottieAnimation> animation, QImage first);
  void delivered(QImage image, int index, QSize size);
  void setRunning(bool running);
  void tick();
  void render(int index);
  bool wantsToRun() const;
  void updateBudget();
  friend struct LottieBudget;

  std::shared_ptr<LottieAnimation> shared_;
  std::shared_ptr<Channel> channel_;
  QTimer timer_;
  QImage image_;
  QSize size_;
  int frame_ = 0;
  double step_ = 1;      // frames of the animation per tick
  double position_ = 0;  // where the playhead is, in frames
  bool looping_ = true;
  bool playing_ = false;
  bool shown_ = false;
  bool exempt_ = false;
  bool running_ = false;
  bool rendering_ = false;
  bool finished_ = false;
  bool failed_ = false;
  int pendingFrame_ = -1;  // asked for while a render was running
};

// Shows a Lottie animation scaled into the widget through a LottiePlayer: playing, looping,
// stopped while the widget is hidden and within the budget of running animations.
class LottieView final : public QWidget {
 public:
  LottieView(std::unique_ptr<LottieAnimation> animation, QWidget* parent = nullptr);
  LottieView(QString path, QWidget* parent = nullptr);

  LottiePlayer& player() { return *player_; }
  const LottiePlayer& player() const { return *player_; }
  int currentFrame() const { return player_->currentFrame(); }
  void play() { player_->setPlaying(true); }
  void pause() { player_->setPlaying(false); }
  void setLooping(bool looping) { player_->setLooping(looping); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void wire();
  LottiePlayer* player_ = nullptr;
};

}  // namespace norvel
