#pragma once

#include <QAbstractAnimation>
#include <QBasicTimer>
#include <QTimerEvent>

namespace norvel::testing {

// While it lives, Qt's animations take 100 ms of their time per turn of the event loop instead of
// following the wall clock: a theme glide or a page transition runs its usual frames and ends
// within a few turns rather than after its real duration. One at a time, on the UI thread.
class SteppedAnimations final : public QAnimationDriver {
 public:
  static constexpr qint64 kStepMs = 100;

  SteppedAnimations() { install(); }
  ~SteppedAnimations() override { uninstall(); }
  qint64 elapsed() const override { return elapsed_; }

 protected:
  void start() override {
    QAnimationDriver::start();
    tick_.start(0, this);
  }
  void stop() override {
    tick_.stop();
    QAnimationDriver::stop();
  }
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != tick_.timerId()) return QAnimationDriver::timerEvent(event);
    elapsed_ += kStepMs;
    advance();
  }

 private:
  QBasicTimer tick_;
  qint64 elapsed_ = 0;
};

// While it lives, Qt's animations stand still until the test moves their time with advanceBy: a
// fake clock for animations, to look at the frames of an animation at the moments a test names.
// One at a time, on the UI thread.
class ManualAnimations final : public QAnimationDriver {
 public:
  ManualAnimations() { install(); }
  ~ManualAnimations() override { uninstall(); }
  qint64 elapsed() const override { return elapsed_; }
  // Moves the animations' time on by `ms` and runs their frame for it.
  void advanceBy(qint64 ms) {
    elapsed_ += ms;
    advance();
  }

 private:
  qint64 elapsed_ = 0;
};

}  // namespace norvel::testing
