/*
 * Checks two kinds of stream that call their listeners directly inside add(). The broadcast kind
 * serves several listeners and loses events that come while nobody listens. The single-listener
 * kind holds events until its one listener subscribes, hands them over in order, and refuses a
 * second listener even after the first has cancelled. Both report their end through an optional
 * second callback.
 */
#include "app/core/async/broadcast_stream.h"
#include "app/core/async/single_listener_stream.h"
#include "support/log_capture.h"

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvel {
namespace {

TEST(BroadcastStream, EveryListenerHearsEachEventBeforeAddReturnsDespiteAThrowingOne) {
  test::LogCapture log;
  BroadcastStream<int> stream;
  std::string trace;
  auto a = stream.listen([&](const int& v) { trace += "a" + std::to_string(v); });
  // Sits between a and c, so c hearing both events shows that the throw ends only this listener's
  // turn. It also stays subscribed: it throws again at the second event, hence two log lines.
  auto b = stream.listen([&](const int&) { throw std::runtime_error("bad listener"); });
  auto c = stream.listen([&](const int& v) { trace += "c" + std::to_string(v); });
  stream.add(1);
  EXPECT_EQ(trace, "a1c1");
  stream.add(2);
  EXPECT_EQ(trace, "a1c1a2c2");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"unhandled failure in stream listener: bad listener",
                                                 "unhandled failure in stream listener: bad listener"}));
}

TEST(BroadcastStream, EventsWithoutListenersAreLostAndListenersJoiningMidEventHearTheNextOne) {
  BroadcastStream<int> stream;
  stream.add(0);
  std::vector<int> late;
  Subscription lateSub;
  auto first = stream.listen([&](const int&) {
    // Subscribes while event 1 is being delivered, so the new listener first hears 2. The active()
    // check keeps event 2 from replacing that subscription.
    if (!lateSub.active()) lateSub = stream.listen([&](const int& v) { late.push_back(v); });
  });
  stream.add(1);
  stream.add(2);
  EXPECT_EQ(late, (std::vector<int>{2}));
}

TEST(BroadcastStream, CloseEndsEveryListenerOnceAndLaterEventsAreIgnored) {
  BroadcastStream<int> stream;
  int events = 0, done = 0;
  auto a = stream.listen([&](const int&) { ++events; }, [&] { ++done; });
  auto b = stream.listen([&](const int&) { ++events; }, [&] { ++done; });
  stream.close();
  stream.close();
  stream.add(1);
  // A listener that joins after the end is told of it at once. That is the third done, after one
  // each for a and b; the second close() added none.
  auto c = stream.listen([&](const int&) { ++events; }, [&] { ++done; });
  EXPECT_EQ(events, 0);
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(stream.hasListeners());
}

TEST(BroadcastStream, AListenerMayDestroyTheStreamWhileItIsNotified) {
  auto stream = std::make_unique<BroadcastStream<int>>();
  int second = 0;
  // The stream is destroyed inside its own add(), so delivery has to stop here without touching
  // the stream again, and b is not called.
  auto a = stream->listen([&](const int&) { stream.reset(); });
  auto b = stream->listen([&](const int&) { ++second; });
  stream->add(1);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(second, 0);
}

TEST(SingleListenerStream, HoldsEventsUntilTheListenerSubscribesAndThenDeliversInOrder) {
  SingleListenerStream<int> stream;
  stream.add(1);
  stream.add(2);
  std::vector<int> heard;
  // The held events are delivered inside listen() itself, before sub receives its value, so a
  // handler cannot rely on its own subscription yet.
  auto sub = stream.listen([&](const int& v) {
    heard.push_back(v);
    if (v == 1) stream.add(3);  // added while handling: after the held 2, not before
  });
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
  stream.add(4);
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 4}));
}

TEST(SingleListenerStream, ASecondListenerIsRefused) {
  SingleListenerStream<int> stream;
  auto sub = stream.listen([](const int&) {});
  EXPECT_THROW(auto second = stream.listen([](const int&) {}), StateError);
}

TEST(SingleListenerStream, AfterCancellingEventsAreDroppedAndTheStreamStaysTaken) {
  SingleListenerStream<int> stream;
  int heard = 0;
  auto sub = stream.listen([&](const int&) { ++heard; });
  stream.add(1);
  sub.cancel();
  stream.add(2);
  EXPECT_EQ(heard, 1);
  // Event 2 is dropped and not held: without a listener to come, held events would only pile up.
  EXPECT_EQ(stream.heldCount(), 0u);
  EXPECT_THROW(auto again = stream.listen([](const int&) {}), StateError);
}

TEST(SingleListenerStream, ClosedBeforeSubscribingDeliversTheHeldEventsThenTheEnd) {
  SingleListenerStream<int> stream;
  stream.add(7);
  stream.close();
  // Closing keeps the 7 already held but takes nothing more, so 8 does not appear in the trace.
  stream.add(8);
  std::string trace;
  auto sub = stream.listen([&](const int& v) { trace += std::to_string(v); }, [&] { trace += "|end"; });
  EXPECT_EQ(trace, "7|end");
}

TEST(SingleListenerStream, CloseDuringDeliveryEndsAfterTheCurrentEvent) {
  SingleListenerStream<int> stream;
  std::string trace;
  auto sub = stream.listen(
      [&](const int& v) {
        trace += std::to_string(v);
        // Called from within the handler, once 1 is in the trace; the end follows a single time,
        // and the later add(2) is ignored.
        stream.close();
      },
      [&] { trace += "|end"; });
  stream.add(1);
  stream.add(2);
  EXPECT_EQ(trace, "1|end");
}

}  // namespace
}  // namespace norvel
