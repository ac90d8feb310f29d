/*
 * Checks how one answer reaches the coroutines waiting for it, through a Completer with its Future
 * and through a Completion that serves as both. A test spawns waiters that suspend on the result,
 * gives the answer, sees that nobody has resumed yet, and then calls settle() so that the event
 * loop lets them go on. If the last copy of the answering side goes without an answer, the waiters
 * fail with a lost promise.
 */
#include "app/core/async/completion.h"

#include "app/core/async/task_helpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvel {
namespace completion_test {
namespace {

// Makes several passes over the event loop, so that work which one pass leaves behind gets its
// turn in a later one.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// What one waiter saw: the value, or the failure's text.
QCoro::Task<std::string> outcomeOf(Future<int> future, std::vector<std::string>* trace, std::string name) {
  try {
    const int value = co_await future;
    trace->push_back(name + " got " + std::to_string(value));
  } catch (const std::exception& e) {
    // Twelve characters hold "lost promise" exactly and "refused now" with one to spare, so any
    // text after those words does not enter the comparison.
    trace->push_back(name + " failed: " + std::string(e.what()).substr(0, 12));
  }
  co_return name;
}

// The coroutine can outlive this call, so it gets its own copy of the name but only a pointer to
// the trace, which must live until the waiter has finished.
void wait(Future<int> future, std::vector<std::string>& trace, const std::string& name) {
  spawn(outcomeOf(std::move(future), &trace, name), "waiter");
}

// Every way a result can be answered, with two waiters before the answer and one after it.
TEST(Completion, EveryWaiterHearsTheOneAnswerInALaterTurn) {
  struct Case {
    const char* what;
    std::function<void(Completer<int>&)> answer;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"a value", [](Completer<int>& c) { EXPECT_TRUE(c.complete(7)); }, {"a got 7", "b got 7", "late got 7"}},
      {"the first of two values",
       [](Completer<int>& c) {
         EXPECT_TRUE(c.complete(1));
         EXPECT_FALSE(c.complete(2));
         EXPECT_FALSE(c.fail(std::make_exception_ptr(std::runtime_error("too late"))));
       },
       {"a got 1", "b got 1", "late got 1"}},
      {"a failure, then a value ignored",
       [](Completer<int>& c) {
         EXPECT_TRUE(c.fail(std::make_exception_ptr(std::runtime_error("refused now"))));
         EXPECT_FALSE(c.complete(3));
       },
       {"a failed: refused now", "b failed: refused now", "late failed: refused now"}},
      {"dropped unanswered",
       [](Completer<int>& c) { c = Completer<int>(); },
       {"a failed: lost promise", "b failed: lost promise", "late failed: lost promise"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> trace;
    Completer<int> completer;
    const Future<int> future = completer.future();
    wait(future, trace, "a");
    wait(future, trace, "b");
    c.answer(completer);
    EXPECT_EQ(trace, std::vector<std::string>{}) << c.what << ": nobody resumes inside the answer";
    EXPECT_TRUE(future.isDone()) << c.what;
    // Arriving after the answer: goes on at once.
    wait(future, trace, "late");
    EXPECT_EQ(trace.size(), 1u) << c.what;
    settle();
    // The late waiter writes first, during its own wait() call, while a and b follow in settle().
    // Sorting brings the trace into the alphabetical order of the expected lists.
    std::sort(trace.begin(), trace.end());
    EXPECT_EQ(trace, c.heard) << c.what;
  }
}

TEST(Completion, BothSidesInOneHandleAndTheLastCopyGoingIsALostPromise) {
  std::vector<std::string> trace;
  // Held in an optional so that reset() can destroy this copy at a chosen moment.
  std::optional<Completion<int>> kept = Completion<int>();
  {
    Completion<int> copy = *kept;
    // The waiter keeps only the future, which does not hold the answering side open. When copy
    // goes at the brace, kept is the one that still does.
    wait(copy.future(), trace, "a");
  }
  settle();
  EXPECT_EQ(trace, std::vector<std::string>{}) << "a copy still holds it open";
  kept.reset();
  settle();
  EXPECT_EQ(trace, std::vector<std::string>{"a failed: lost promise"});

  Completion<int> answered;
  Completion<int> other = answered;
  wait(answered.future(), trace, "b");
  // Copies share one result: 5 given through other settles it, so the 6 offered through answered
  // is refused and the waiter hears 5.
  EXPECT_TRUE(other.complete(5));
  EXPECT_FALSE(answered.complete(6));
  EXPECT_TRUE(answered.isDone());
  settle();
  EXPECT_EQ(trace.back(), "b got 5");
}

// Takes the completion by value, so the coroutine has its own copy while suspended; the counter is
// only pointed to and must outlive it.
QCoro::Task<void> awaitVoid(Completion<void> done, int* resumed) {
  co_await done;
  ++*resumed;
}

TEST(Completion, AVoidResultResumesEveryWaiter) {
  Completion<void> done;
  int resumed = 0;
  spawn(awaitVoid(done, &resumed), "first");
  spawn(awaitVoid(done, &resumed), "second");
  done.complete();
  EXPECT_EQ(resumed, 0);
  settle();
  EXPECT_EQ(resumed, 2);
}

}  // namespace
}  // namespace completion_test
}  // namespace norvel
