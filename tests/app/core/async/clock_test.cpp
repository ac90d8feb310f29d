/*
 * Moves timers by hand on a ManualClock through advance() and suspend(), and checks a SystemClock
 * against short real waits. A test starts timers with singleShot(), holds the returned handles,
 * lets time pass and compares what the callbacks wrote into local variables. A handle has to be
 * kept while its timer is wanted, because dropping it cancels the timer, so even handles that are
 * not used again have a name.
 */
#include "app/core/async/clock.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace norvel {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, FiresDueTimersInTimeOrderAndFirstComeFirstOnTies) {
  ManualClock clock;
  QObject context;
  std::string fired;
  auto c = clock.singleShot(30ms, &context, [&] { fired += 'c'; });
  auto a = clock.singleShot(10ms, &context, [&] { fired += 'a'; });
  auto b = clock.singleShot(10ms, &context, [&] { fired += 'b'; });
  // c is started first but due last: 20 ms reaches a and b at 10 and leaves c. The next 10 ms
  // bring the total to exactly 30, so a timer due at the very moment reached does fire.
  clock.advance(20ms);
  EXPECT_EQ(fired, "ab");
  clock.advance(10ms);
  EXPECT_EQ(fired, "abc");
}

TEST(ManualClock, TimersStartedByACallbackFireWithinTheSameAdvance) {
  ManualClock clock;
  QObject context;
  std::vector<Clock::TimePoint> at;
  // Lives outside the callback because a handle dropped at the callback's end would cancel the
  // inner timer before it is due.
  Clock::TimerHandle inner;
  auto outer = clock.singleShot(5ms, &context, [&] {
    at.push_back(clock.now());
    inner = clock.singleShot(5ms, &context, [&] { at.push_back(clock.now()); });
  });
  const auto start = clock.now();
  clock.advance(12ms);
  ASSERT_EQ(at.size(), 2u);
  // While a callback runs, the clock stands at that timer's due time and not at the end of the
  // advance. The inner timer therefore counts from 5 and fires at 5 + 5 = 10, inside the 12 ms.
  EXPECT_EQ(at[0] - start, 5ms);
  EXPECT_EQ(at[1] - start, 10ms);
  EXPECT_EQ(clock.now() - start, 12ms);
}

TEST(ManualClock, CancelledAndOrphanedTimersNeverFire) {
  ManualClock clock;
  int fired = 0;
  auto context = std::make_unique<QObject>();
  auto cancelled = clock.singleShot(1ms, context.get(), [&] { ++fired; });
  auto orphaned = clock.singleShot(1ms, context.get(), [&] { ++fired; });
  cancelled->cancel();
  context.reset();
  clock.advance(5ms);
  EXPECT_EQ(fired, 0);
  {
    // The handle goes at the closing brace, before any time passes; with no context object, that
    // alone must cancel the timer.
    auto dropped = clock.singleShot(1ms, nullptr, [&] { ++fired; });
  }
  clock.advance(5ms);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ManualClock, WallTimeMovesWithTheClock) {
  ManualClock clock(1000);
  clock.advance(250ms);
  EXPECT_EQ(clock.wallMs(), 1250);
}

}  // namespace
}  // namespace norvel

namespace norvel {
namespace {

using namespace std::chrono_literals;

TEST(SystemClock, ATimerWithoutContextFiresOnTheStartingThread) {
  SystemClock clock;
  bool fired = false;
  auto timer = clock.singleShot(1ms, nullptr, [&] { fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
}

TEST(ManualClock, AHandleThatOutlivesItsClockCancelsNothing) {
  // The next clock is made in the same place, with a timer under the same due time and
  // number as the old handle's: a handle that still reached for its clock would cancel it.
  alignas(ManualClock) unsigned char place[sizeof(ManualClock)];
  // Placement new leaves the destructor calls to the test, so the first clock is ended by hand
  // before the second takes its storage.
  auto* first = new (place) ManualClock;
  Clock::TimerHandle handle = first->singleShot(1ms, nullptr, [] {});
  first->~ManualClock();
  auto* second = new (place) ManualClock;
  bool fired = false;
  Clock::TimerHandle kept = second->singleShot(1ms, nullptr, [&] { fired = true; });
  handle->cancel();
  handle.reset();
  EXPECT_EQ(second->pendingTimers(), 1u);
  second->advance(1ms);
  EXPECT_TRUE(fired);
  kept.reset();
  second->~ManualClock();
}

TEST(ManualClock, ASuspendMovesTheWallClockAndTheBootClockButNoTimer) {
  ManualClock clock(1000);
  QObject context;
  bool fired = false;
  auto timer = clock.singleShot(10ms, &context, [&] { fired = true; });
  const auto before = clock.now();
  clock.advance(4ms);
  // now() stands still during the hour, so the timer due at 10 ms still lacks 6 afterwards. The
  // wall clock reads 1000 + 3,600,000 + 4 = 3,601,004.
  clock.suspend(1h);
  EXPECT_EQ(clock.now() - before, 4ms);
  EXPECT_EQ(clock.sinceBoot(), 1h + 4ms);
  EXPECT_EQ(clock.wallMs(), 1000 + 3'600'004);
  EXPECT_FALSE(fired);
  clock.advance(6ms);
  EXPECT_TRUE(fired);
}

TEST(SystemClock, TheBootClockMovesWithRealTime) {
  SystemClock clock;
  const Clock::Duration first = clock.sinceBoot();
  const auto steadyFirst = clock.now();
  QTest::qWait(20);
  const Clock::Duration second = clock.sinceBoot();
  EXPECT_GE(second - first, 15ms);
  // The steady clock is read after the second boot reading, so a slow machine widens this bound
  // along with the measured span.
  EXPECT_LE(second - first, std::chrono::duration_cast<Clock::Duration>(clock.now() - steadyFirst) + 5ms);
}

}  // namespace
}  // namespace norvel
