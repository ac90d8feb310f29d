/*
 * Drives the coroutine helpers through their outcomes: a Completer hands a value or a failure to
 * the Future that a coroutine awaits, and whenDone, spawn, guarded, withTimeout and sleepFor
 * decide who hears of it. The tests start a coroutine that suspends, then answer its promise or
 * move a ManualClock, and call settle() before they look at the result. Without that turn of the
 * event loop the waiter would still be suspended. Where a task is started by spawn, LogCapture
 * shows what was reported about its end.
 */
#include "app/core/async/task_helpers.h"

#include "app/core/async/state_error.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace norvel {
namespace task_helpers_test {
namespace {

using namespace std::chrono_literals;

// Several passes leave room for steps that queue further steps, such as a resumed coroutine whose
// result then has to reach its own waiter.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QCoro::Task<int> awaitFuture(Future<int> future, std::string* trace) {
  const int value = co_await future;
  *trace += "resumed";
  co_return value;
}

TEST(Completer, TheWaiterResumesInALaterTurnNeverInsideComplete) {
  Completer<int> completer;
  std::string trace;
  std::optional<int> got;
  // The callback and the coroutine write to locals through a reference and a pointer, so both must
  // have finished, by way of settle(), before the test returns.
  whenDone(awaitFuture(completer.future(), &trace), nullptr, [&](int v) { got = v; });
  EXPECT_TRUE(completer.complete(42));
  trace += "completed;";
  EXPECT_FALSE(completer.complete(43));  // answered exactly once
  // Had the waiter resumed inside complete(), the trace would read "resumedcompleted;" here.
  EXPECT_EQ(trace, "completed;");
  settle();
  EXPECT_EQ(trace, "completed;resumed");
  EXPECT_EQ(got, 42);
}

// Turns the outcome into a text to compare; "no failure" comes back only if the await returned
// normally.
QCoro::Task<std::string> failureOf(Future<int> future) {
  try {
    co_await future;
    co_return "no failure";
  } catch (const std::exception& e) {
    co_return e.what();
  }
}

TEST(Completer, FailuresReachTheWaiterAndADroppedCompleterIsALostPromise) {
  std::vector<std::string> got;
  {
    // Both completers die at the end of this block, before settle(). The first has been answered
    // by then; for the second, its destruction is what produces the failure.
    Completer<int> failed;
    whenDone(failureOf(failed.future()), nullptr, [&](std::string s) { got.push_back(s); });
    failed.fail(std::make_exception_ptr(std::runtime_error("refused")));
    Completer<int> dropped;
    whenDone(failureOf(dropped.future()), nullptr, [&](std::string s) { got.push_back(s); });
  }
  settle();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "refused");
  // rfind() from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(got[1].rfind("lost promise", 0), 0u) << got[1];
}

QCoro::Task<int> awaitFutureNoTrace(Future<int> future) { co_return co_await future; }

// The flag is set only when guarded() returns normally; any exception leaves the coroutine before
// the assignment.
QCoro::Task<void> continueAfter(QObject* context, Future<int> future, bool* continued) {
  co_await guarded(context, awaitFutureNoTrace(future));
  *continued = true;
}

// A caller that handles the task's failure, as a page loader handles a refused request.
QCoro::Task<void> continueAfterFailure(QObject* context, Future<int> future, bool* continued) {
  // Only std::runtime_error is swallowed. What guarded() uses to stop a coroutine whose context is
  // gone must pass this handler, or the flag would be set for a destroyed context too.
  try {
    co_await guarded(context, awaitFutureNoTrace(future));
  } catch (const std::runtime_error&) {
  }
  *continued = true;
}

TEST(TaskHelpers, ContinuationsOfADestroyedContextAreDroppedSilently) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the task fails" : "the task answers");
    test::LogCapture log;
    Completer<int> forCoroutine, forCallback;
    auto context = std::make_unique<QObject>();
    bool continued = false, calledBack = false;
    spawn(fails ? continueAfterFailure(context.get(), forCoroutine.future(), &continued)
                : continueAfter(context.get(), forCoroutine.future(), &continued),
          "view load");
    whenDone(awaitFutureNoTrace(forCallback.future()), context.get(), [&](int) { calledBack = true; });
    // Both tasks are suspended at this point, so the context disappears before either has its
    // answer.
    context.reset();
    if (fails) {
      forCoroutine.fail(std::make_exception_ptr(std::runtime_error("refused")));
    } else {
      forCoroutine.complete(1);
    }
    forCallback.complete(2);
    settle();
    EXPECT_FALSE(continued);
    EXPECT_FALSE(calledBack);
    EXPECT_TRUE(log.lines.empty());
  }
}

// The counterpart of the test above: the same coroutine and the same failure, but a living
// context, so the handler runs and the flag is set.
TEST(TaskHelpers, AGuardedFailureReachesACallerWhoseContextLives) {
  QObject context;
  Completer<int> completer;
  bool continued = false;
  spawn(continueAfterFailure(&context, completer.future(), &continued), "view load");
  completer.fail(std::make_exception_ptr(std::runtime_error("refused")));
  settle();
  EXPECT_TRUE(continued);
}

// Waits before it throws, so the failure comes after spawn() has returned and no caller is left to
// catch it.
QCoro::Task<void> failLater(Future<int> future) {
  co_await future;
  throw StateError("nobody caught this");
}

TEST(TaskHelpers, ASpawnedTaskThatFailsIsReportedNotLost) {
  test::LogCapture log;
  Completer<int> completer;
  spawn(failLater(completer.future()), "background step");
  completer.complete(0);
  settle();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"unhandled failure in background step: nobody caught this"}));
}

QCoro::Task<void> failLaterWith(Future<int> future, std::exception_ptr failure) {
  co_await future;
  std::rethrow_exception(failure);
}

// A task that meets the closed client of its account ends with the account: said as such, not
// as an unhandled failure; a task whose context went says nothing.
TEST(TaskHelpers, ATaskEndedByItsClosedClientIsNoUnhandledFailure) {
  // The first two rows carry the same text in different exception types, so the type alone selects
  // the wording.
  const struct {
    std::exception_ptr failure;
    std::vector<std::string> lines;
  } cases[] = {
      {std::make_exception_ptr(ClientClosed("TDLib client 3 is closed")),
       {"recent chats stopped: TDLib client 3 is closed"}},
      {std::make_exception_ptr(StateError("TDLib client 3 is closed")),
       {"unhandled failure in recent chats: TDLib client 3 is closed"}},
      {std::make_exception_ptr(ContextGone{}), {}},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    Completer<int> completer;
    spawn(failLaterWith(completer.future(), c.failure), "recent chats");
    completer.complete(0);
    settle();
    EXPECT_EQ(log.lines, c.lines);
  }
}

TEST(TaskHelpers, WithTimeoutYieldsTheAnswerInTimeAndTimeoutErrorOtherwise) {
  ManualClock clock;
  Completer<int> fast, slow;
  std::optional<int> fastValue;
  std::string slowFailure;
  // The lambda captures nothing: a coroutine lambda reaches its captures through the lambda
  // object, while the parameter f is kept in the coroutine's own frame.
  auto wrap = [](Future<int> f) -> QCoro::Task<int> { co_return co_await f; };
  whenDone(withTimeout(clock, 5000ms, wrap(fast.future())), nullptr, [&](int v) { fastValue = v; });
  whenDone(
      withTimeout(clock, 5000ms, wrap(slow.future())), nullptr, [](int) {},
      [&](std::exception_ptr e) { slowFailure = failureText(e); });
  fast.complete(7);
  settle();
  // 4999 ms is one short of the limit; the single millisecond added below reaches exactly 5000.
  clock.advance(4999ms);
  settle();
  EXPECT_EQ(fastValue, 7);
  EXPECT_TRUE(slowFailure.empty());
  clock.advance(1ms);
  settle();
  EXPECT_EQ(slowFailure, "timed out after 5000 ms");
  slow.complete(8);  // too late: dropped
  settle();
  // Neither the wait that was answered nor the one that ran out leaves a timer on the clock.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TaskHelpers, SleepForResumesWhenTheClockReachesTheDelay) {
  ManualClock clock;
  bool woke = false;
  whenDone(sleepFor(clock, 120ms), nullptr, [&] { woke = true; });
  clock.advance(119ms);
  settle();
  EXPECT_FALSE(woke);
  clock.advance(1ms);
  settle();
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace task_helpers_test
}  // namespace norvel
