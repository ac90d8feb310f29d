/*
 * Stands in for a real video player so that a test decides when a file opens, fails, shows a frame
 * or ends. The playback calls log themselves and change a copy of the base class's state, which
 * goes back through setState; no media is decoded. One completer links initialise to open, refuse
 * and release, whichever settles it. The factory struct hands each player to its owner and keeps
 * only a weak pointer for the test.
 */
#pragma once

#include "app/core/async/completion.h"
#include "app/widgets/video_player.h"

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace norvel::testing {

// A video player for tests: `initialise` waits until the test calls `open` or `refuse`, every
// call is written to `calls`, and the test moves the state and frames by hand.
class FakeVideoPlayer final : public LocalVideoPlayer {
 public:
  explicit FakeVideoPlayer(QString path) : LocalVideoPlayer(std::move(path)) {}
  ~FakeVideoPlayer() override { release(); }

  QCoro::Task<void> initialise() override {
    calls << QStringLiteral("initialise");
    Future<void> outcome = opening_->future();
    // The future is a parameter, not a capture, so it lives in the coroutine's frame; a capture
    // would die with the temporary lambda.
    return [](Future<void> f) -> QCoro::Task<void> { co_await f; }(std::move(outcome));
  }
  void play() override {
    calls << QStringLiteral("play");
    move([](VideoPlayerState& s) { s.playing = true; });
  }
  void pause() override {
    calls << QStringLiteral("pause");
    move([](VideoPlayerState& s) { s.playing = false; });
  }
  void seek(std::int64_t ms) override {
    calls << QStringLiteral("seek %1").arg(ms);
    move([ms](VideoPlayerState& s) { s.positionMs = ms; });
  }
  void setLooping(bool on) override {
    looping = on;
    calls << QStringLiteral("loop %1").arg(on);
  }
  void setVolume(double v) override {
    // The log holds the clamped value: setVolume(1.7) stores 1.0 and writes "volume 1".
    volume = std::clamp(v, 0.0, 1.0);
    calls << QStringLiteral("volume %1").arg(volume);
  }
  void setSpeed(double v) override {
    speed = std::clamp(v, kMinSpeed, kMaxSpeed);
    calls << QStringLiteral("speed %1").arg(speed);
  }
  void release() override {
    // Makes a second release do nothing, so an explicit one followed by the destructor logs
    // "release" once.
    if (isReleased()) return;
    calls << QStringLiteral("release");
    markReleased();
    opening_->fail(std::make_exception_ptr(VideoPlayerError("the player was released")));
    frame_ = QImage();
    // Calls setState directly because move returns early once the player is marked released.
    setState(VideoPlayerState{});
  }
  QImage currentFrame() const override { return frame_; }

  // The file opened: initialised with a duration and size.
  void open(std::int64_t durationMs = 5000, QSize size = {320, 180}) {
    VideoPlayerState s = state();
    s.initialised = true;
    s.durationMs = durationMs;
    s.naturalSize = size;
    // The state is set before the completer, so code resuming from initialise already finds the
    // duration and size.
    setState(s);
    opening_->complete();
  }
  void refuse(const std::string& why) { opening_->fail(std::make_exception_ptr(VideoPlayerError(why))); }
  void showFrame(QImage frame) {
    frame_ = std::move(frame);
    Q_EMIT frameChanged();
  }
  template <typename F>
  void move(F&& change) {
    // After release, play, pause and seek are still logged but leave the state alone.
    if (isReleased()) return;
    VideoPlayerState s = state();
    change(s);
    setState(s);
  }
  void reachEnd() {
    move([](VideoPlayerState& s) {
      s.playing = false;
      s.positionMs = s.durationMs;
    });
    Q_EMIT ended();
  }

  QStringList calls;
  bool looping = false;
  double volume = 1.0;
  double speed = 1.0;

 private:
  std::shared_ptr<Completer<void>> opening_ = std::make_shared<Completer<void>>();
  QImage frame_;
};

// Makes FakeVideoPlayers for a window's services and keeps track of them (they are deleted by
// their owners; `made` holds guarded pointers).
struct FakeVideoPlayers {
  std::vector<QPointer<FakeVideoPlayer>> made;
  std::function<std::unique_ptr<LocalVideoPlayer>(const QString&)> factory() {
    // Captures this, so the struct must stay in place for as long as the factory may be called.
    return [this](const QString& path) {
      auto player = std::make_unique<FakeVideoPlayer>(path);
      made.emplace_back(player.get());
      return std::unique_ptr<LocalVideoPlayer>(std::move(player));
    };
  }
  // Null also when the newest player has been deleted, even if earlier ones are alive.
  FakeVideoPlayer* last() const { return made.empty() ? nullptr : made.back().data(); }
};

}  // namespace norvel::testing
