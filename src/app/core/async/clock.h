#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace norvel {

// Time and timers as every debounce, expiry and timeout of the program sees them. The program
// uses SystemClock; tests use ManualClock and move time forward by hand, so nothing sleeps.
//
// A timer's callback runs on the thread that owns `context`, and never after `context` is
// destroyed (a null context: the thread that started the timer). Cancelling a timer that
// already fired, or whose clock is gone, is harmless. A throwing callback is reported.
class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::steady_clock::time_point;

  class Timer {
   public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
  };
  using TimerHandle = std::unique_ptr<Timer>;

  virtual ~Clock() = default;

  // Monotonic time, for measuring intervals. On Linux it stands still while the machine is
  // suspended.
  virtual TimePoint now() const = 0;
  // Monotonic time since the machine started, counting the time it was suspended: for how
  // long the user was away.
  virtual Duration sinceBoot() const = 0;
  // Wall-clock time in milliseconds since the epoch, for what is stored or shown.
  virtual std::int64_t wallMs() const = 0;
  // Runs `callback` once, `delay` from now. Destroying the handle cancels the timer.
  [[nodiscard]] virtual TimerHandle singleShot(Duration delay, QObject* context, std::function<void()> callback) = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  Duration sinceBoot() const override;
  std::int64_t wallMs() const override;
  [[nodiscard]] TimerHandle singleShot(Duration delay, QObject* context, std::function<void()> callback) override;
};

// A clock that moves only when told to. `advance` fires due timers in time order, each with
// the clock set to its due time; timers that a callback starts fire in the same call when
// they fall due within it. `suspend` is a machine asleep: the wall clock and `sinceBoot` move
// on, `now` and the timers do not.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t wallStartMs = 1'700'000'000'000);

  TimePoint now() const override { return now_; }
  Duration sinceBoot() const override;
  std::int64_t wallMs() const override;
  [[nodiscard]] TimerHandle singleShot(Duration delay, QObject* context, std::function<void()> callback) override;

  void advance(Duration by);
  void suspend(Duration by) { asleep_ += by; }
  // The wall clock set by hand (back when negative): only `wallMs` moves.
  void setWallBy(Duration by) { wallShift_ += by; }
  std::size_t pendingTimers() const { return timers_.size(); }

 private:
  struct Pending {
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> callback;
  };
  class ManualTimer;

  TimePoint start_;
  TimePoint now_;
  std::int64_t wallStartMs_;
  Duration asleep_{0};
  Duration wallShift_{0};
  std::uint64_t nextId_ = 1;
  // Keyed by due time, then by creation order, so equal due times fire first-come first.
  std::map<std::pair<TimePoint, std::uint64_t>, Pending> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
