/*
 * Exercises the container end to end: lazy computation, recomputation, disposal, families,
 * overrides, asynchronous and stream holders. Providers are shared constants, while the values
 * computed from them live in the container of each Harness, so the counter starts at 0 again in
 * every case. Provider bodies and dispose callbacks write through the free note() to the harness
 * in `current`, and the order of those lines is what most tests compare. `current` must therefore
 * be set before a noting provider runs and cleared only after the container is gone. Asynchronous
 * holders additionally wait on `gate`, with spin() running the Qt event loop and endTurn() running
 * the container's own scheduled work.
 */
#include "app/state/holder_container.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace norvel::holder_container_test {
namespace {

// A container whose end of turn the test runs by hand, with a log every holder writes to.
struct Harness {
  // Declared before the container, so it is destroyed after it: work scheduled or lines noted
  // during the container's teardown still find live vectors.
  std::vector<std::function<void()>> queue;
  std::vector<std::string> log;
  std::unique_ptr<ProviderContainer> container;

  // The scheduler captures `this`, so a Harness has to stay where it was constructed; moving one
  // would leave the container pushing into the old object.
  explicit Harness(std::vector<Override> overrides = {}) {
    container = std::make_unique<ProviderContainer>(
        std::move(overrides), [this](std::function<void()> fn) { queue.push_back(std::move(fn)); });
  }
  void endTurn() {
    while (!queue.empty()) {
      // Takes the batch out before running it, because a callback may schedule more work and
      // growing the vector being iterated would invalidate the loop. The outer loop then runs the
      // new work too, so the turn ends only when nothing is left; work that always reschedules
      // itself would never let it return.
      auto pending = std::exchange(queue, {});
      for (auto& fn : pending) fn();
    }
  }
  void note(std::string line) { log.push_back(std::move(line)); }
};

// The harness that provider bodies log to. They are captureless globals and have no other way to
// reach the running test.
Harness* current = nullptr;
// Dereferences `current` unchecked, so it may be called only while a test has set it.
void note(std::string line) { current->note(std::move(line)); }

class Counter : public Notifier<int> {
 public:
  void set(int v) { setState(v); }

 protected:
  int build(Ref&) override { return 0; }
};

const NotifierProvider<Counter> counterProvider("counterProvider");
const NotifierProvider<Counter> otherProvider("otherProvider");

// Two dispose callbacks show that they run in the order they were registered. Each captures v, so
// a log line tells which computation is being disposed, not which value is current.
const Provider<int> doubledProvider("doubledProvider", [](Ref& ref) {
  const int v = ref.watch(counterProvider) * 2;
  note("doubled computes " + std::to_string(v));
  ref.onDispose([v] { note("doubled disposes " + std::to_string(v) + " (first)"); });
  ref.onDispose([v] { note("doubled disposes " + std::to_string(v) + " (second)"); });
  return v;
});

// Uses read instead of watch, so a later counter change does not make this holder stale.
const Provider<int> readsOnceProvider("readsOnceProvider", [](Ref& ref) {
  note("readsOnce computes");
  return ref.read(counterProvider);
});

// Many counter values map to one result: going from 0 to 2 recomputes this holder but leaves it
// true, which is how the cases show that an equal value stops the change from spreading.
const Provider<bool> parityProvider("parityProvider", [](Ref& ref) {
  note("parity computes");
  return ref.watch(counterProvider) % 2 == 0;
});

const Provider<std::string> parityTextProvider("parityTextProvider", [](Ref& ref) {
  note("parityText computes");
  return std::string(ref.watch(parityProvider) ? "even" : "odd");
});

const Provider<int> tempProvider("tempProvider",
                                 [](Ref& ref) {
                                   note("temp computes");
                                   ref.onDispose([] { note("temp released"); });
                                   return ref.watch(counterProvider) + 100;
                                 },
                                 {.autoDispose = true});

const Family<int, Provider<std::string>> labelFamily("labelFamily", [](const int& key) {
  return [key](Ref& ref) {
    note("label(" + std::to_string(key) + ") computes");
    return "label " + std::to_string(key + ref.watch(counterProvider));
  };
});

// Notes each member it makes (while a case runs), so that a member made again shows.
const Family<int, Provider<int>> tallyFamily(
    "tallyFamily",
    [](const int& key) {
      // The null check matters because a case's overrides are built before `current` is set, and
      // building them can make a member.
      if (current != nullptr) note("tally(" + std::to_string(key) + ") made");
      return [key](Ref& ref) {
        note("tally(" + std::to_string(key) + ") computes");
        return key * 10 + ref.watch(counterProvider);
      };
    },
    {.autoDispose = true});

struct Case {
  const char* name;
  std::function<void(Harness&)> run;
  // The whole log, including the dispose lines written when the container is torn down after run
  // returns.
  std::vector<std::string> expected;
  // A function instead of a ready list, so the overrides, and the family members they refer to,
  // are made when the case runs and not during static initialization.
  std::vector<Override> (*overrides)() = nullptr;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HolderContainerTable : public ::testing::TestWithParam<Case> {};

TEST_P(HolderContainerTable, FollowsTheScript) {
  const Case& c = GetParam();
  // Runs the overrides function while `current` is still null, so a tally member made here leaves
  // no "made" line in the log.
  Harness h(c.overrides ? c.overrides() : std::vector<Override>{});
  current = &h;
  c.run(h);
  h.endTurn();
  // Tears the container down while `current` is still set, since the dispose callbacks note their
  // lines now. The comparison comes afterwards so that it covers them.
  h.container.reset();
  current = nullptr;
  EXPECT_EQ(h.log, c.expected);
}

const Case kCases[] = {
    {"created lazily and computed once for many reads",
     [](Harness& h) {
       note("before read");
       h.container->read(doubledProvider);
       // The second read finds the value already computed, so "doubled computes 0" appears once.
       // The two dispose lines come from the teardown after the case.
       h.note("read " + std::to_string(h.container->read(doubledProvider)));
     },
     {"before read", "doubled computes 0", "read 0", "doubled disposes 0 (first)", "doubled disposes 0 (second)"}},
    {"a watched change recomputes once per turn, disposing the old computation first",
     [](Harness& h) {
       auto sub = h.container->listen(doubledProvider, [](int before, int after) {
         note("listener " + std::to_string(before) + " -> " + std::to_string(after));
       });
       // The first set disposes the old computation at once, so its lines precede "end of turn".
       // The next two find it already stale and add nothing, and the one recomputation sees only
       // the last value: 3 * 2 = 6, reported as 0 -> 6.
       h.container->notifier(counterProvider).set(1);
       h.container->notifier(counterProvider).set(2);
       h.container->notifier(counterProvider).set(3);
       note("end of turn");
       h.endTurn();
     },
     {"doubled computes 0", "doubled disposes 0 (first)", "doubled disposes 0 (second)", "end of turn",
      "doubled computes 6", "listener 0 -> 6", "doubled disposes 6 (first)", "doubled disposes 6 (second)"}},
    {"read takes the value once without a dependency",
     [](Harness& h) {
       auto sub = h.container->listen(readsOnceProvider, [](int, int) { note("never"); });
       h.container->notifier(counterProvider).set(5);
       h.endTurn();
       h.note("value " + std::to_string(h.container->read(readsOnceProvider)));
     },
     {"readsOnce computes", "value 0"}},
    {"dependents recompute only when the value they watch differs",
     [](Harness& h) {
       auto sub =
           h.container->listen(parityTextProvider, [](const std::string&, const std::string& s) { note("text " + s); });
       // Parity recomputes and is true again, so parityText does not run and the listener stays
       // silent. Setting 3 below flips it to false, which gives the second "parityText computes"
       // and "text odd".
       h.container->notifier(counterProvider).set(2);  // still even
       h.endTurn();
       h.container->notifier(counterProvider).set(3);
       h.endTurn();
     },
     {"parityText computes", "parity computes", "parity computes", "parity computes", "parityText computes",
      "text odd"}},
    {"a read in the same turn sees a change two holders down",
     [](Harness& h) {
       h.note(h.container->read(parityTextProvider));
       h.container->notifier(counterProvider).set(1);
       // No turn is run in between, so the read itself has to notice that the counter under parity
       // changed and bring both holders up to date.
       h.note(h.container->read(parityTextProvider));
     },
     {"parityText computes", "parity computes", "even", "parity computes", "parityText computes", "odd"}},
    {"invalidate recomputes an observed holder at the end of the turn",
     [](Harness& h) {
       auto sub = h.container->listen(doubledProvider, [](int, int) { note("never: same value"); });
       h.container->invalidate(doubledProvider);
       // The second call finds the computation already disposed, so there is one pair of dispose
       // lines and one recomputation. That yields 0 again, and an equal value does not reach the
       // listener.
       h.container->invalidate(doubledProvider);
       note("end of turn");
       h.endTurn();
     },
     {"doubled computes 0", "doubled disposes 0 (first)", "doubled disposes 0 (second)", "end of turn",
      "doubled computes 0", "doubled disposes 0 (first)", "doubled disposes 0 (second)"}},
    {"an auto-disposed holder is released at the end of the turn nothing watches it",
     [](Harness& h) {
       {
         auto sub = h.container->listen(tempProvider, [](int, int) {});
         h.endTurn();
         note("still kept");
       }
       note("unwatched");
       // Leaving the scope above ended the subscription but released nothing by itself; "temp
       // released" appears only once this turn runs, after "unwatched".
       h.endTurn();
       note("reading again");
       // A plain read does not keep the holder either: it computes afresh and is released by the
       // next turn.
       h.container->read(tempProvider);
       h.endTurn();
     },
     {"temp computes", "still kept", "unwatched", "temp released", "reading again", "temp computes", "temp released"}},
    {"a family keeps one member per key",
     [](Harness& h) {
       h.note(h.container->read(labelFamily(1)));
       h.note(h.container->read(labelFamily(2)));
       h.note(h.container->read(labelFamily(1)));
       // Compares addresses, so this checks that the family hands out the identical member and not
       // merely an equal one.
       h.note(&labelFamily(1) == &labelFamily(1) ? "same member" : "new member");
     },
     {"label(1) computes", "label 1", "label(2) computes", "label 2", "label 1", "same member"}},
    {"a family lets go of a member nothing holds and makes an equal one when asked again",
     [](Harness& h) {
       // Asks for the member twice in one statement, yet "made" is logged once. After the turn
       // releases the holder nothing keeps the member, so the same statement below makes it anew;
       // both times the value is 3 * 10 + 0 = 30.
       h.note(tallyFamily(3).name() + " = " + std::to_string(h.container->read(tallyFamily(3))));
       h.endTurn();
       note("released");
       h.note(tallyFamily(3).name() + " = " + std::to_string(h.container->read(tallyFamily(3))));
     },
     {"tally(3) made", "tally(3) computes", "tallyFamily(3) = 30", "released", "tally(3) made", "tally(3) computes",
      "tallyFamily(3) = 30"}},
    {"a watched member stays the same member",
     [](Harness& h) {
       auto sub = h.container->listen(tallyFamily(4), [](int, int next) { note("tally(4) now " + std::to_string(next)); });
       h.endTurn();
       // Moves the value from 40 to 41 without a second "made" line, which shows that the
       // recomputation kept the existing member.
       h.container->notifier(counterProvider).set(1);
       h.endTurn();
       h.note("read " + std::to_string(h.container->read(tallyFamily(4))));
     },
     {"tally(4) made", "tally(4) computes", "tally(4) computes", "tally(4) now 41", "read 41"}},
    {"a member overridden in the container stays after its element went",
     [](Harness& h) {
       h.note("first " + std::to_string(h.container->read(tallyFamily(6))));
       h.endTurn();
       // Still 7 after a turn has passed: the override belongs to the container, not to the
       // auto-disposed holder. "tally(6) made" is missing because the member was made while
       // `current` was null.
       h.note("again " + std::to_string(h.container->read(tallyFamily(6))));
     },
     {"first 7", "again 7"},
     [] { return std::vector<Override>{tallyFamily(6).overrideWithValue(7)}; }},
    {"a member stays while an override of it waits for its container",
     [](Harness& h) {
       // Holds the member from here on without affecting h, whose container was built without it;
       // the plain read below still gives 5 * 10 + 0 = 50.
       const Override waiting = tallyFamily(5).overrideWith([](Ref&) {
         note("override computes");
         return 99;
       });
       h.note("plain " + std::to_string(h.container->read(tallyFamily(5))));
       h.endTurn();
       // A second container with its own queue and log. `current` still points to h, so "override
       // computes" lands in h's log, and the lack of a second "made" line shows that the waiting
       // override kept the member.
       Harness later({waiting});
       later.container->read(tallyFamily(5));
     },
     {"tally(5) made", "tally(5) computes", "plain 50", "override computes"}},
    {"an override replaces the computation for dependents too",
     [](Harness& h) { h.note("doubled " + std::to_string(h.container->read(doubledProvider))); },
     {"doubled 42"},
     [] { return std::vector<Override>{doubledProvider.overrideWithValue(42)}; }},
    {"the container releases its holders newest first",
     [](Harness& h) {
       h.container->read(labelFamily(7));
       h.container->read(doubledProvider);
     },
     {"label(7) computes", "doubled computes 0", "doubled disposes 0 (first)", "doubled disposes 0 (second)"}},
};

// Cases are named by index because their descriptions contain spaces, which GoogleTest does not
// accept in test names; PrintTo supplies the description.
INSTANTIATE_TEST_SUITE_P(Semantics, HolderContainerTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- asynchronous holders -----------------------------------------------------------------

void spin() {
  // Several passes, because a coroutine resumed in one pass may post work that only a later pass
  // handles.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct Gate {
  Completion<int> completion;
};
// Read when the source's body runs, so it must point to a live Gate before anything starts
// sourceProvider.
Gate* gate = nullptr;

const AsyncProvider<int> sourceProvider("sourceProvider", [](Ref) -> QCoro::Task<int> {
  note("source starts");
  const int v = co_await gate->completion;
  co_return v;
});

// Ref is taken by value so that the coroutine frame owns its copy; a reference parameter could
// dangle once the body has suspended and the call has returned.
const AsyncProvider<std::string> consumerProvider("consumerProvider", [](Ref ref) -> QCoro::Task<std::string> {
  note("consumer starts");
  const int v = co_await ref.watchFuture(sourceProvider);
  note("consumer got " + std::to_string(v));
  co_return std::to_string(v);
});

TEST(AsyncHolders, LoadThenValueAndAwaitersRestartOnlyWhenTheSourceStartsOver) {
  Harness h;
  current = &h;
  Gate g;
  gate = &g;
  // The real event loop resumes awaiters; the container's own turn is run by hand.
  std::vector<std::string> states;
  auto sub = h.container->listen(consumerProvider, [&](const auto&, const AsyncValue<std::string>& v) {
    states.push_back(v.isLoading() ? "loading" : v.hasValue() ? v.value() : "error");
  });
  // Listening has already started both bodies, and the source is suspended on the gate, so the
  // consumer is still loading.
  EXPECT_TRUE(h.container->read(consumerProvider).isLoading());
  g.completion.complete(4);
  spin();
  h.endTurn();
  EXPECT_EQ(h.container->read(consumerProvider).value(), "4");

  // Starting the source over restarts the consumer, which awaits the new value.
  g = Gate();
  h.container->invalidate(sourceProvider);
  h.endTurn();
  g.completion.complete(9);
  spin();
  h.endTurn();
  EXPECT_EQ(h.container->read(consumerProvider).value(), "9");
  EXPECT_EQ(h.log, (std::vector<std::string>{"consumer starts", "source starts", "consumer got 4", "source starts",
                                             "consumer starts", "consumer got 9"}));
  // The first loading state is missing because the listener hears changes only, not the state it
  // started from.
  EXPECT_EQ(states, (std::vector<std::string>{"4", "loading", "9"}));
  sub.cancel();
  h.container.reset();
  current = nullptr;
}

// Whether a waiting consumer's frame still lives.
bool consumerFrameAlive = false;
// Ties the flag to the lifetime of one object. Copying is disabled because the destruction of a
// copy would clear the flag while the original still lived.
struct FrameProbe {
  FrameProbe() { consumerFrameAlive = true; }
  ~FrameProbe() { consumerFrameAlive = false; }
  FrameProbe(const FrameProbe&) = delete;
  FrameProbe& operator=(const FrameProbe&) = delete;
};

const AsyncProvider<std::string> probedConsumerProvider("probedConsumerProvider",
                                                        [](Ref ref) -> QCoro::Task<std::string> {
                                                          // Constructed before the co_await, so it lives in
                                                          // the suspended frame and is destroyed when that
                                                          // frame is.
                                                          const FrameProbe probe;
                                                          const int v = co_await ref.watchFuture(sourceProvider);
                                                          co_return std::to_string(v);
                                                        });

// A computation waiting on another asynchronous holder ends when the container goes, though
// what it waited for never came: its wait holds nothing that keeps the other's answer open.
TEST(AsyncHolders, AWaitOnAnotherHolderEndsWhenTheContainerGoes) {
  Harness h;
  current = &h;
  // Held by pointer so that the test can destroy the gate, never completed, before the final
  // check.
  auto g = std::make_unique<Gate>();
  gate = g.get();
  auto sub = h.container->listen(probedConsumerProvider, [](const auto&, const auto&) {});
  spin();
  // Proves that the body started and is waiting; the flag is false at first, so without this the
  // last check could pass with no frame ever created.
  ASSERT_TRUE(consumerFrameAlive);
  sub.cancel();
  h.container.reset();
  g.reset();
  gate = nullptr;
  // Gives teardown that was posted to the event loop a chance to run before the flag is checked.
  spin();
  EXPECT_FALSE(consumerFrameAlive);
  current = nullptr;
}

const AsyncProvider<int> failingProvider("failingProvider", [](Ref) -> QCoro::Task<int> {
  throw std::runtime_error("no credentials store");
  // Never reached, but its presence makes the lambda a coroutine, so the exception is stored in
  // the task instead of leaving the call directly.
  co_return 0;
});

TEST(AsyncHolders, AFailureBecomesTheErrorStateWithItsText) {
  Harness h;
  // No spin is needed: the body throws before any suspension, so the first read already shows the
  // error.
  const auto value = h.container->read(failingProvider);
  ASSERT_TRUE(value.hasError());
  EXPECT_EQ(value.errorText(), "no credentials store");
}

// The return type is spelled out because a body that only throws would be deduced as void.
const Provider<int> notReadyProvider("notReadyProvider",
                                     [](Ref&) -> int { throw std::logic_error("Telegram account is not ready"); });

TEST(PlainHolders, AFailingComputationIsRethrownToEveryReader) {
  Harness h;
  EXPECT_THROW(h.container->read(notReadyProvider), std::logic_error);
  // Read again to show that the failure is not used up by the first reader.
  EXPECT_THROW(h.container->read(notReadyProvider), std::logic_error);
}

// An account that is not ready while the counter is 0, and what is read from it.
const Provider<int> accountLikeProvider("accountLikeProvider", [](Ref& ref) -> int {
  // Watches before it can throw, so even a failed computation depends on the counter and is
  // retried when the counter changes.
  const int v = ref.watch(counterProvider);
  if (v == 0) throw std::logic_error("Telegram account is not ready");
  return v;
});
const Provider<int> readFromAccountProvider("readFromAccountProvider",
                                            [](Ref& ref) { return ref.watch(accountLikeProvider) * 10; });

// A holder that failed and then computes a value tells its dependents: the holders read from
// it recompute, and their listeners hear of it (once failed, they would otherwise keep the
// failure for good).
TEST(PlainHolders, AHolderThatRecoversFromAFailureRecomputesItsDependents) {
  Harness h;
  current = &h;
  std::vector<int> heard;
  // Subscribing to a holder whose computation fails does not throw here; the failure surfaces in
  // the read below.
  auto subscription = h.container->listen(readFromAccountProvider, [&](const int&, const int& now) { heard.push_back(now); });
  EXPECT_THROW(h.container->read(readFromAccountProvider), std::logic_error);
  h.container->notifier(counterProvider).set(4);
  h.endTurn();
  EXPECT_EQ(h.container->read(readFromAccountProvider), 40);
  EXPECT_EQ(heard, std::vector<int>{40});
  // And back: a failure again, then another value.
  h.container->notifier(counterProvider).set(0);
  h.endTurn();
  EXPECT_THROW(h.container->read(readFromAccountProvider), std::logic_error);
  h.container->notifier(counterProvider).set(5);
  h.endTurn();
  EXPECT_EQ(h.container->read(readFromAccountProvider), 50);
  // Only values were heard, 4 * 10 and 5 * 10; the failure between them did not call the listener.
  EXPECT_EQ(heard, (std::vector<int>{40, 50}));
  current = nullptr;
}

const StreamProvider<int> tickerProvider("tickerProvider",
                                         [](Ref& ref, StreamSink<int> sink) {
                                           // Emits during the build itself, so the first read
                                           // already has the value 1 without waiting for the event
                                           // loop.
                                           sink(1);
                                           auto* timer = new QTimer;
                                           timer->setInterval(1);
                                           int n = 1;
                                           // The timer is also the context object, so deleting it
                                           // ends the connection. The lambda owns its copy of the
                                           // sink and counts on from 1, making the first timeout
                                           // emit 2.
                                           QObject::connect(timer, &QTimer::timeout, timer,
                                                            [sink, n]() mutable { sink(++n); });
                                           timer->start();
                                           // The timer has no parent, so this callback is what
                                           // stops and frees it when the holder is released.
                                           ref.onDispose([timer] { delete timer; });
                                         },
                                         {.autoDispose = true});

TEST(StreamHolders, HoldTheLatestEmissionAndStopWhenUnwatched) {
  Harness h;
  int last = 0;
  {
    auto sub = h.container->listen(tickerProvider, [&](const auto&, const AsyncValue<int>& v) {
      if (v.hasValue()) last = v.value();
    });
    EXPECT_EQ(h.container->read(tickerProvider).value(), 1);
    // Until a later emission is in (at most a few seconds).
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    // Polls `last` instead of quitting from the listener. No turn is run while the loop spins, so
    // the test passes only if emissions reach the listener without endTurn().
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
      if (last > 1) loop.quit();
    });
    look.start();
    // Bounds the wait: with no further emission the loop ends after five seconds and the check
    // below fails instead of the test hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GT(last, 1);
  }
  // The subscription ended with the scope above, so this turn releases the auto-disposed holder.
  h.endTurn();
  EXPECT_FALSE(h.container->exists(tickerProvider));
}

}  // namespace
}  // namespace norvel::holder_container_test
