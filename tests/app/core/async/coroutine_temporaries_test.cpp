// GCC 12's coroutine trap, pinned: a `?:` over class temporaries in a full expression that also
// holds a co_await builds and destroys BOTH arms, and when the chosen arm is an argument of the
// awaited call it is destroyed twice. A co_await of a call with temporary arguments is sound,
// and so is a `?:` in a statement without co_await. When the compiler mends this, the test says
// so and the rule in the README can go.
#include <gtest/gtest.h>

#include <coroutine>

namespace {

struct Tracked {
  static inline int made = 0;
  static inline int gone = 0;
  explicit Tracked(int v) : value(v) { ++made; }
  Tracked(const Tracked& other) : value(other.value) { ++made; }
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { ++gone; }
  int value;
};

// Runs to its end at once; enough to put the expressions into a coroutine frame.
struct Eager {
  struct promise_type {
    Eager get_return_object() { return Eager{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(int v) { result = v; }
    void unhandled_exception() noexcept {}
    int result = 0;
  };
  explicit Eager(std::coroutine_handle<promise_type> h) : handle(h) {}
  Eager(const Eager&) = delete;
  Eager& operator=(const Eager&) = delete;
  ~Eager() { handle.destroy(); }
  int result() const { return handle.promise().result; }
  std::coroutine_handle<promise_type> handle;
};

struct Ready {
  int value;
  bool await_ready() const noexcept { return true; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  int await_resume() const noexcept { return value; }
};

Ready awaitable(const Tracked& t) { return Ready{t.value}; }

Eager conditionalArgumentOfTheAwaitedCall(bool first) { co_return co_await awaitable(first ? Tracked(1) : Tracked(2)); }
Eager conditionalOverAwaitedCalls(bool first) {
  const int v = co_await (first ? awaitable(Tracked(1)) : awaitable(Tracked(2)));
  co_return v;
}
Eager awaitedCallWithATemporary(bool) { co_return co_await awaitable(Tracked(1)); }
Eager conditionalWithoutAwait(bool first) {
  const int v = (first ? Tracked(1) : Tracked(2)).value;
  co_await Ready{0};
  co_return v;
}
Eager ifElseAroundTheAwait(bool first) {
  int v = 0;
  if (first) {
    v = co_await awaitable(Tracked(1));
  } else {
    v = co_await awaitable(Tracked(2));
  }
  co_return v;
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
constexpr bool kGcc12 = true;
#else
constexpr bool kGcc12 = false;
#endif

TEST(CoroutineTemporaries, AConditionalOverTemporariesNextToACoAwaitBuildsAndDestroysBothArms) {
  const struct {
    const char* shape;
    Eager (*run)(bool);
    bool broken;  // on GCC 12
    int made;     // there
    int gone;
  } cases[] = {
      {"co_await f(c ? T(1) : T(2))", conditionalArgumentOfTheAwaitedCall, true, 2, 3},
      {"co_await (c ? f(T(1)) : f(T(2)))", conditionalOverAwaitedCalls, true, 2, 2},
      {"co_await f(T(1))", awaitedCallWithATemporary, false, 1, 1},
      {"(c ? T(1) : T(2)) with no co_await", conditionalWithoutAwait, false, 1, 1},
      {"if/else, each arm its own co_await", ifElseAroundTheAwait, false, 1, 1},
  };
  for (const auto& c : cases) {
    for (bool first : {true, false}) {
      Tracked::made = Tracked::gone = 0;
      int result = 0;
      {
        const Eager task = c.run(first);
        result = task.result();
      }
      EXPECT_EQ(result, c.run == awaitedCallWithATemporary || first ? 1 : 2) << c.shape;
      if (kGcc12 && c.broken) {
        EXPECT_EQ(Tracked::made, c.made) << c.shape;
        EXPECT_EQ(Tracked::gone, c.gone) << c.shape;
      } else {
        EXPECT_EQ(Tracked::made, 1) << c.shape;
        EXPECT_EQ(Tracked::gone, 1) << c.shape;
      }
    }
  }
}

}  // namespace
