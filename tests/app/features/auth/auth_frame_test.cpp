#include "app/features/auth/auth_frame.h"

#include "support/render_png.h"

#include <QAbstractEventDispatcher>
#include <QPaintEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel {
namespace {

using testing::spinEvents;

// Keeps the rectangles of the paint events a widget gets.
class PaintRecorder final : public QObject {
 public:
  explicit PaintRecorder(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
  std::vector<QRect> rects;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
};

// Counts the timer events a widget gets: the spinner's frames and its probe's looks.
class TimerRecorder final : public QObject {
 public:
  explicit TimerRecorder(QWidget* watched) : QObject(watched), watched_(watched) { watched->installEventFilter(this); }
  int ticks = 0;
  // Runs the event loop until the widget's next timer event, or at once when it has no timer
  // running (then nothing can change its spinner).
  bool waitForATick(int timeoutMs = 5000) {
    const int before = ticks;
    return QTest::qWaitFor(
        [&] { return ticks > before || QAbstractEventDispatcher::instance()->registeredTimers(watched_).isEmpty(); },
        timeoutMs);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++ticks;
    return false;
  }

 private:
  QWidget* watched_;
};

struct SpinnerWindow {
  QWidget window;
  PrimaryButton* button = new PrimaryButton(QStringLiteral("Next"), &window);
  QWidget* cover = new QWidget(&window);  // a page over the button when shown
  SpinnerWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    cover->setAutoFillBackground(true);
    cover->hide();
    window.resize(360, 120);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    cover->setGeometry(window.rect());
    spinEvents();
  }
};

TEST(PrimaryButton, TheSpinnerTurnsOnlyWhileItCanBeSeen) {
  struct Case {
    const char* name;
    bool busy;
    bool hidden;
    bool covered;
    bool spinning;
  };
  const Case cases[] = {
      {"idle", false, false, false, false},
      {"busy and seen", true, false, false, true},
      {"busy but hidden", true, true, false, false},
      {"busy under a page", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpinnerWindow w;
    w.button->setBusy(c.busy);
    if (c.hidden) w.button->hide();
    if (c.covered) {
      w.cover->show();
      w.cover->raise();
    }
    ASSERT_TRUE(TimerRecorder(w.button).waitForATick());  // past one look of the probe
    EXPECT_EQ(w.button->isSpinning(), c.spinning);
    EXPECT_EQ(w.button->isBusy(), c.busy);
  }
}

TEST(PrimaryButton, TheSpinnerComesBackWhenUncoveredAndStopsWhenDone) {
  SpinnerWindow w;
  w.button->setBusy(true);
  w.cover->show();
  w.cover->raise();
  TimerRecorder looks(w.button);
  ASSERT_TRUE(looks.waitForATick());  // past one look of the probe
  EXPECT_FALSE(w.button->isSpinning());
  w.cover->hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.button->isSpinning(); }, 1000));
  w.button->hide();
  EXPECT_FALSE(w.button->isSpinning());
  w.button->show();
  EXPECT_TRUE(w.button->isSpinning());
  w.button->setBusy(false);
  EXPECT_FALSE(w.button->isSpinning());
  EXPECT_TRUE(w.button->isEnabled());
}

TEST(PrimaryButton, EachFrameRepaintsOnlyTheSpinner) {
  SpinnerWindow w;
  w.button->setBusy(true);
  spinEvents();
  auto* recorder = new PaintRecorder(w.button);
  (void)QTest::qWaitFor([&] { return recorder->rects.size() >= 3; }, 5000);
  ASSERT_GE(recorder->rects.size(), 3u) << "frames while busy";
  for (const QRect& r : recorder->rects) EXPECT_TRUE(w.button->spinnerRect().contains(r)) << r.x() << "," << r.y();
}

// The lines under a field stand in one order, the hint above the error, whichever is given a
// text first; an emptied line takes no room.
TEST(AuthField, TheHintStandsAboveTheErrorWhicheverComesFirst) {
  struct Case {
    const char* name;
    bool errorFirst;
  };
  for (const Case& c : {Case{"hint first", false}, Case{"error first", true}}) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new AuthField(QStringLiteral("label"), &window);
    layout->addWidget(field);
    window.resize(320, 400);
    window.show();
    const int bare = field->sizeHint().height();
    if (c.errorFirst) field->setError(QStringLiteral("Wrong"));
    field->setHint(QStringLiteral("A hint"));
    if (!c.errorFirst) field->setError(QStringLiteral("Wrong"));
    spinEvents();
    EXPECT_EQ(field->hintText(), u"A hint");
    EXPECT_EQ(field->errorText(), u"Wrong");
    auto* hint = field->findChild<QWidget*>(QStringLiteral("hint"));
    auto* error = field->findChild<QWidget*>(QStringLiteral("error"));
    ASSERT_TRUE(hint && error);
    EXPECT_GT(hint->y(), field->edit()->y());
    EXPECT_GT(error->y(), hint->y());
    field->setHint({});
    field->setError({});
    spinEvents();
    EXPECT_TRUE(field->hintText().isEmpty());
    EXPECT_TRUE(field->errorText().isEmpty());
    EXPECT_EQ(field->sizeHint().height(), bare);
  }
}

}  // namespace
}  // namespace norvel
