/*
 * Checks work put off to the end of the current event-loop turn, and a coalescer that folds many
 * marks into one call there. Some tests let the event loop reach the queue through settle();
 * others call drain() themselves, which makes the border between two drains exact. A task or mark
 * added while a drain runs is left for the next one, so work that queues more work cannot keep a
 * drain going.
 */
#include "app/core/async/end_of_turn_queue.h"

#include "app/core/async/observable.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvel {
namespace {

// Runs the loop until everything queued so far, end-of-turn work included, has run.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(EndOfTurnQueue, RunsAfterTheCurrentTurnAndBeforeTheNextEventInQueueOrder) {
  std::string trace;
  // The next turn was already waiting before the end-of-turn work was queued.
  postLater([&] { trace += "[next turn]"; });
  atEndOfTurn([&] { trace += "a"; });
  atEndOfTurn([&] { trace += "b"; });
  trace += "[this turn]";
  EXPECT_EQ(trace, "[this turn]");
  settle();
  EXPECT_EQ(trace, "[this turn]ab[next turn]");
}

TEST(EndOfTurnQueue, TaskQueuedByATaskWaitsForTheNextDrain) {
  auto& queue = EndOfTurnQueue::current();
  std::vector<int> order;
  queue.post([&] {
    order.push_back(1);
    queue.post([&] { order.push_back(3); });
  });
  queue.post([&] { order.push_back(2); });
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(queue.empty());
}

TEST(EndOfTurnQueue, AThrowingTaskIsReportedAndTheRestStillRun) {
  test::LogCapture log;
  int ran = 0;
  atEndOfTurn([] { throw std::runtime_error("boom"); });
  atEndOfTurn([&] { ++ran; });
  // The exception stops inside the queue: drain() returns normally, having gone on to the second
  // task.
  EndOfTurnQueue::current().drain();
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "unhandled failure in end-of-turn task: boom");
}

TEST(TurnCoalescer, ManyMarksInOneTurnFireOnceAndAMarkWhileFiringFiresInALaterDrain) {
  Counter revision;
  int marksFromListener = 1;
  TurnCoalescer coalescer([&] { revision.bump(); });
  auto sub = revision.listen([&](const std::int64_t&) {
    // Only the first notification marks again: the count is 1 then, and 0 at the second. That
    // gives revision 1 after the first drain, 2 after the second, and nothing to do in the third.
    if (marksFromListener-- > 0) coalescer.mark();
  });
  coalescer.mark();
  coalescer.mark();
  coalescer.mark();
  EXPECT_EQ(revision.value(), 0);
  EndOfTurnQueue::current().drain();
  EXPECT_EQ(revision.value(), 1);  // not a loop within the drain
  EXPECT_TRUE(coalescer.pending());
  EndOfTurnQueue::current().drain();
  EXPECT_EQ(revision.value(), 2);
  EndOfTurnQueue::current().drain();
  EXPECT_EQ(revision.value(), 2);
}

TEST(TurnCoalescer, DestroyedCoalescerDropsItsQueuedNotification) {
  int fired = 0;
  {
    TurnCoalescer coalescer([&] { ++fired; });
    coalescer.mark();
  }
  // The counter outlives the coalescer, so a callback that still ran from the queue would show up
  // as 1.
  EndOfTurnQueue::current().drain();
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace norvel
