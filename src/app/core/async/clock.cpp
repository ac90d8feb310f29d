/*
 * Implements real time on top of Qt timers and operating system clocks, and simulated time on a
 * sorted map of pending callbacks. A real timer is a single-shot QTimer held through a QPointer,
 * so its handle, its context or the event loop may each end it first. Simulated timers fire only
 * inside advance(), and their handles find the entry to cancel by its map key. Both kinds run
 * callbacks through catchAll.
 */
#include "app/core/async/clock.h"

#include "app/core/async/unhandled.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <atomic>

#if defined(Q_OS_LINUX)
#include <time.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace norvel {

namespace {

class QtTimer final : public Clock::Timer {
 public:
  QtTimer(Clock::Duration delay, QObject* context, std::function<void()> callback) : timer_(new QTimer(context)) {
    timer_->setSingleShot(true);
    // Without a context the timer is its own receiver; it lives until it fires or is cancelled.
    QObject* receiver = context ? context : timer_.data();
    QObject::connect(timer_, &QTimer::timeout, receiver, [timer = timer_, callback = std::move(callback)] {
      // Deferred deletion, here and in cancel(), lets the callback destroy its own handle while
      // the timer is still emitting.
      if (timer) timer->deleteLater();
      catchAll("timer", callback);
    });
    timer_->start(delay);
  }
  ~QtTimer() override { cancel(); }

  void cancel() override {
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
      timer_.clear();
    }
  }

 private:
  QPointer<QTimer> timer_;
};

}  // namespace

Clock::TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

Clock::Duration SystemClock::sinceBoot() const {
#if defined(Q_OS_LINUX)
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
    return std::chrono::duration_cast<Duration>(std::chrono::seconds(now.tv_sec) +
                                                std::chrono::nanoseconds(now.tv_nsec));
  }
#elif defined(Q_OS_WIN)
  // The tick count goes on while the machine sleeps or hibernates.
  return Duration(static_cast<Duration::rep>(::GetTickCount64()));
#endif
  // Elsewhere the wall clock, held from going backwards when it is set back.
  static std::atomic<std::int64_t> latest{0};
  std::int64_t wall = QDateTime::currentMSecsSinceEpoch();
  std::int64_t seen = latest.load();
  // A failed exchange reloads seen, so the loop ends once this reading is stored or another
  // thread's is at least as late. With 1000 stored, a wall clock set back to 900 still yields
  // 1000.
  while (wall > seen && !latest.compare_exchange_weak(seen, wall)) {
  }
  return Duration(std::max(wall, seen));
}

std::int64_t SystemClock::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Clock::TimerHandle SystemClock::singleShot(Duration delay, QObject* context, std::function<void()> callback) {
  return std::make_unique<QtTimer>(delay, context, std::move(callback));
}

class ManualClock::ManualTimer final : public Clock::Timer {
 public:
  ManualTimer(ManualClock* clock, std::pair<TimePoint, std::uint64_t> key)
      : clock_(clock), alive_(clock->alive_), key_(key) {}
  ~ManualTimer() override { cancel(); }
  void cancel() override {
    // A handle may outlive its clock; then there is nothing left to cancel.
    if (clock_ && !alive_.expired()) clock_->timers_.erase(key_);
    clock_ = nullptr;
  }

 private:
  ManualClock* clock_;
  std::weak_ptr<bool> alive_;
  std::pair<TimePoint, std::uint64_t> key_;
};

ManualClock::ManualClock(std::int64_t wallStartMs)
    : start_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      now_(start_),
      wallStartMs_(wallStartMs) {}

Clock::Duration ManualClock::sinceBoot() const { return std::chrono::duration_cast<Duration>(now_ - start_) + asleep_; }

// Started at 1000, advanced by 50, suspended for 200 and shifted by -30, it reads 1220.
std::int64_t ManualClock::wallMs() const { return wallStartMs_ + sinceBoot().count() + wallShift_.count(); }

Clock::TimerHandle ManualClock::singleShot(Duration delay, QObject* context, std::function<void()> callback) {
  const auto key = std::make_pair(now_ + delay, nextId_++);
  timers_.emplace(key, Pending{context, context != nullptr, std::move(callback)});
  return std::make_unique<ManualTimer>(this, key);
}

void ManualClock::advance(Duration by) {
  const TimePoint end = now_ + by;
  while (!timers_.empty() && timers_.begin()->first.first <= end) {
    // The entry leaves the map before its callback runs, so the callback can cancel its own handle
    // or start timers without disturbing it; begin() is read afresh on each pass.
    auto node = timers_.extract(timers_.begin());
    now_ = node.key().first;
    Pending& pending = node.mapped();
    if (pending.hasContext && pending.context.isNull()) continue;
    catchAll("timer", pending.callback);
  }
  // With timers due at 10 and 30, advancing from 0 by 20 fires the first at 10 and ends at 20.
  now_ = end;
}

}  // namespace norvel
