/*
 * Checks that an observable calls its listeners only when a write differs from the value it holds,
 * and that listeners can be cancelled or dropped with their context object. notificationsFor()
 * starts from one value, applies a list of writes and counts the calls, so a single line covers
 * one value type. A counter, whose value changes with each bump, is checked the same way through
 * its listener.
 */
#include "app/core/async/observable.h"

#include "support/log_capture.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {
namespace {

// A stand-in for an immutable TDLib object: compared through equals(), never by address.
struct Value {
  int v;
  bool equals(const Value& other) const { return v == other.v; }
};
using ValuePtr = std::shared_ptr<const Value>;

// Allocates a new object on each call, so two results for the same number are equal but have
// different addresses.
ValuePtr make(int v) { return std::make_shared<const Value>(Value{v}); }

// Subscribing is not itself counted as a change: starting at 1, the writes 1, 2, 2, 3 give two
// calls, for the steps to 2 and to 3.
template <typename T>
int notificationsFor(T initial, std::vector<T> writes) {
  Observable<T> value(std::move(initial));
  int notified = 0;
  auto sub = value.listen([&](const T&) { ++notified; });
  for (auto& w : writes) value.set(std::move(w));
  return notified;
}

TEST(Observable, NotifiesOnlyWhenTheValueChanges) {
  EXPECT_EQ(notificationsFor<int>(1, {1, 2, 2, 3}), 2);
  EXPECT_EQ(notificationsFor<std::string>("a", {"a", "b", "b"}), 1);
  // Equal objects at different addresses are no change; null to object and back are.
  EXPECT_EQ(notificationsFor<ValuePtr>(make(1), {make(1), make(2), make(2), nullptr, nullptr}), 2);
  // Vectors are compared by their elements' equals(): a fresh list holding 1 is no change, adding
  // 2 is one, and emptying it is another.
  EXPECT_EQ(notificationsFor<std::vector<ValuePtr>>({make(1)}, {{make(1)}, {make(1), make(2)}, {}}), 2);
  // An empty optional differs from one that holds 0, so going to 0 and back counts twice.
  EXPECT_EQ(notificationsFor<std::optional<int>>(std::nullopt, {std::nullopt, 0, 0, std::nullopt}), 2);
}

TEST(Observable, ListenersHearTheNewValueInOrderAndAThrowingOneDoesNotStopTheOthers) {
  test::LogCapture log;
  Observable<int> value(0);
  std::vector<std::string> heard;
  auto a = value.listen([&](const int& v) { heard.push_back("a" + std::to_string(v)); });
  auto b = value.listen([&](const int&) { throw std::runtime_error("listener failed"); });
  auto c = value.listen([&](const int& v) { heard.push_back("c" + std::to_string(v)); });
  value.set(5);
  value.set(6);
  EXPECT_EQ(heard, (std::vector<std::string>{"a5", "c5", "a6", "c6"}));
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(Observable, CancelledAndContextlessListenersAreNotCalled) {
  Observable<int> value(0);
  int first = 0, second = 0, third = 0;
  auto context = std::make_unique<QObject>();
  // Declared ahead of the first listener, which captures it by reference, and filled in before the
  // first write.
  Subscription s2;
  auto s1 = value.listen([&](const int&) {
    ++first;
    s2.cancel();  // cancels a listener whose turn has not come yet
  });
  s2 = value.listen([&](const int&) { ++second; });
  auto s3 = value.listen(context.get(), [&](const int&) { ++third; });
  value.set(1);
  // Ends the third listener although s3 still holds its subscription, so it hears 1 but not 2.
  context.reset();
  value.set(2);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 1);
}

TEST(Counter, EveryBumpRaisesByOneAndNotifies) {
  Counter counter;
  std::vector<std::int64_t> heard;
  auto sub = counter.listen([&](const std::int64_t& v) { heard.push_back(v); });
  counter.bump();
  counter.bump();
  sub.cancel();
  // The value still rises to 3 with nobody listening, while heard stays at 1, 2.
  counter.bump();
  EXPECT_EQ(counter.value(), 3);
  EXPECT_EQ(heard, (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace norvel
