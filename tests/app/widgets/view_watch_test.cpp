#include "app/widgets/view_watch.h"

#include "app/core/async/state_error.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace norvel {
namespace view_watch_test {
namespace {

// What the update reads: 0 while the value is not there, -1 for a broken value, else the value.
class Source : public Notifier<int> {
 public:
  void set(int value) { setState(value); }

 protected:
  int build(Ref&) override { return 0; }
};
const NotifierProvider<Source> sourceProvider("sourceProvider");
const Provider<int> valueProvider("valueProvider", [](Ref& ref) {
  const int value = ref.watch(sourceProvider);
  if (value == 0) throw NotReady("the value is not ready");
  if (value < 0) throw std::runtime_error("the value is broken");
  return value;
});

class Other : public Notifier<int> {
 public:
  void set(int value) { setState(value); }

 protected:
  int build(Ref&) override { return 1; }
};
const NotifierProvider<Other> otherProvider("otherProvider");

void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// The account starting again: the view keeps what it shows, says nothing, and shows the value
// once it is there; it follows a holder its waiting run did not reach as well.
TEST(ViewWatch, AnUpdateThatMeetsAValueNotThereYetWaitsForIt) {
  test::LogCapture log;
  ProviderContainer container;
  QLabel label;
  int runs = 0;
  container.notifier(sourceProvider).set(4);
  new ViewWatch(&label, container, [&](ViewWatch& w) {
    ++runs;
    const int value = w.watch(valueProvider);
    const int other = w.watch(otherProvider);
    label.setText(QString::number(value * 10 + other));
  });
  EXPECT_EQ(label.text(), "41");

  // The value goes: a failure brings no run, and the view keeps what it shows.
  container.notifier(sourceProvider).set(0);
  settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(label.text(), "41");

  // Another holder changes: the run meets the value not there yet and waits, saying nothing.
  container.notifier(otherProvider).set(2);
  settle();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(label.text(), "41");
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();

  // The waiting run did not reach that holder, and still follows it.
  container.notifier(otherProvider).set(3);
  settle();
  EXPECT_EQ(runs, 3);

  container.notifier(sourceProvider).set(7);
  settle();
  EXPECT_EQ(label.text(), "73");
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Any other failure is reported with the place the watch was made and its view's class.
TEST(ViewWatch, AFailureNamesTheWatch) {
  test::LogCapture log;
  ProviderContainer container;
  QLabel label;
  container.notifier(sourceProvider).set(-1);
  const int line = __LINE__ + 1;
  new ViewWatch(&label, container, [&](ViewWatch& w) { label.setText(QString::number(w.watch(valueProvider))); });
  const std::string expected =
      "unhandled failure in view update at view_watch_test.cpp:" + std::to_string(line) + " (QLabel): the value is broken";
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines.front(), expected);
}

}  // namespace
}  // namespace view_watch_test
}  // namespace norvel
