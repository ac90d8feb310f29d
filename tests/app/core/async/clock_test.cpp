#include "app/core/async/clock.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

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
  clock.advance(20ms);
  EXPECT_EQ(fired, "ab");
  clock.advance(10ms);
  EXPECT_EQ(fired, "abc");
}

TEST(ManualClock, TimersStartedByACallbackFireWithinTheSameAdvance) {
  ManualClock clock;
  QObject context;
  std::vector<Clock::TimePoint> at;
  Clock::TimerHandle inner;
  auto outer = clock.singleShot(5ms, &context, [&] {
    at.push_back(clock.now());
    inner = clock.singleShot(5ms, &context, [&] { at.push_back(clock.now()); });
  });
  const auto start = clock.now();
  clock.advance(12ms);
  ASSERT_EQ(at.size(), 2u);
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
  Clock::TimerHandle handle;
  {
    ManualClock clock;
    handle = clock.singleShot(1ms, nullptr, [] {});
  }
  handle->cancel();
  handle.reset();
}

}  // namespace
}  // namespace norvel
