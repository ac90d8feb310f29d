/*
 * Exercises the engine's host interface with a test application module loaded from TEST_APP_PATH.
 * The fixture names a JSON record file in an environment variable, and tests poll that record to
 * learn that the entry point has run and what it saw. Tests that need a running engine call
 * start(), which returns before the entry point runs, so whatever depends on the application's
 * view first turns the event loop. Destroying the view controller also ends its engine, its root
 * view and its published services.
 */
#include "engine/engine.h"

#include "engine/embedding.h"
#include "engine/engine_testing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

namespace engine = velq::engine;

// Runs the event loop until `done` holds or `turns` × 10 ms passed.
template <class Condition>
bool spinUntil(Condition done, int turns = 200) {
  // The condition is asked before each 10 ms loop and once more at the end, so a change in the
  // last turn still counts. With a condition that is never true this is a plain wait: 20 turns
  // take about 200 ms.
  for (int i = 0; i < turns && !done(); ++i) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

// The data paths are relative, so the tests must run from a working directory that has the data
// folder. TEST_APP_PATH must be defined by the build as a string literal.
engine::EngineProject testProject(std::vector<std::string> arguments = {}) {
  engine::EngineProject project;
  project.assetsPath = QStringLiteral("data/engine_assets");
  project.icuDataPath = QStringLiteral("data/icudtl.dat");
  project.appModulePath = QStringLiteral(TEST_APP_PATH);
  project.entrypointArguments = std::move(arguments);
  return project;
}

class EngineTest : public ::testing::Test {
 public:
  // Public because the frame callback calls it through an EngineTest pointer, which a derived test
  // class may not do with a protected member. A missing or half-written file gives an empty
  // object, so a polling caller simply tries again.
  QJsonObject record() const {
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    recordPath_ = dir_.filePath("record.json");
    // The environment belongs to the whole process, so the variables are set afresh for each test,
    // before it starts an engine. An exit code left by an earlier test would otherwise make the
    // next entry point fail.
    qputenv("VELQ_TEST_APP_RECORD", recordPath_.toUtf8());
    qunsetenv("VELQ_TEST_APP_EXIT");
  }
  void TearDown() override {
    // Tests that destroy the controller themselves first put null here with std::exchange, so it
    // is not destroyed twice.
    if (controller_ != nullptr) engine::destroyViewController(controller_);
    qunsetenv("VELQ_TEST_APP_RECORD");
  }

  // The controller is kept for TearDown. If creation fails it stays null, the caller's ASSERT_NE
  // stops the test and there is nothing to destroy.
  engine::ViewController* start(std::vector<std::string> arguments = {}) {
    controller_ = engine::createViewController(640, 480, engine::createEngine(testProject(std::move(arguments))));
    return controller_;
  }

  QTemporaryDir dir_;
  QString recordPath_;
  engine::ViewController* controller_ = nullptr;
};

TEST_F(EngineTest, WithoutARunningEngineTheRootStaysWithTheCaller) {
  QWidget root;
  EXPECT_FALSE(engine::attachRootView(&root));
  EXPECT_EQ(root.parentWidget(), nullptr);
  EXPECT_EQ(engine::plugin("secure_storage"), nullptr);
}

TEST_F(EngineTest, AProjectWithoutModuleGivesNoEngine) {
  engine::EngineProject project = testProject();
  project.appModulePath.clear();
  EXPECT_EQ(engine::createEngine(project), nullptr);
}

TEST_F(EngineTest, AMissingModuleFailsTheViewController) {
  engine::EngineProject project = testProject();
  // An empty path is refused by createEngine, but a path to a file that does not exist is noticed
  // only when the view controller is created.
  project.appModulePath = dir_.filePath("no_such_app.so");
  engine::Engine* eng = engine::createEngine(project);
  ASSERT_NE(eng, nullptr);
  EXPECT_EQ(engine::createViewController(100, 100, eng), nullptr);
  EXPECT_EQ(engine::viewControllerView(nullptr), nullptr);
}

TEST_F(EngineTest, TheEntryPointRunsOnTheNextTurnWithExactlyTheArguments) {
  // The cases likely to be lost on the way: an empty argument, bytes outside ASCII, and an option
  // that Qt itself would take out of argv.
  const std::vector<std::string> arguments{"--flag", "", "\xD1\x8F \xF0\x9F\x98\x80", "-platform"};
  ASSERT_NE(start(arguments), nullptr);
  EXPECT_FALSE(QFile::exists(recordPath_)) << "the entry point ran before the host could register plug-ins";

  ASSERT_TRUE(spinUntil([&] { return record().contains("arguments"); }));
  const QJsonObject got = record();
  QJsonArray expected;
  // Hex compares the exact bytes whatever JSON does with text: "--flag" becomes "2d2d666c6167",
  // and the empty argument stays as an empty entry, so the count is checked too.
  for (const auto& argument : arguments)
    expected.append(QString::fromLatin1(QByteArray::fromStdString(argument).toHex()));
  EXPECT_EQ(got["arguments"].toArray(), expected);
  EXPECT_TRUE(got["argvTerminated"].toBool());
  EXPECT_TRUE(got["attached"].toBool());
  EXPECT_FALSE(got["visibleAtEntry"].toBool());

  QWidget* view = engine::viewWidget(engine::viewControllerView(controller_));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(640, 480));
  EXPECT_NE(view->findChild<QLabel*>(), nullptr) << "the root view is not inside the engine's view";
}

TEST_F(EngineTest, TheViewOwnsTheRootAndAnotherRootReplacesIt) {
  ASSERT_NE(start(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return record().contains("attached"); }));
  // A QPointer turns null when its object is deleted, which is how these tests observe ownership.
  QPointer<QLabel> first = engine::viewWidget(engine::viewControllerView(controller_))->findChild<QLabel*>();
  ASSERT_FALSE(first.isNull());

  QPointer<QWidget> second = new QWidget;
  // On success the engine's view takes the root over, so the test must not delete it.
  EXPECT_TRUE(engine::attachRootView(second));
  EXPECT_TRUE(first.isNull()) << "the replaced root was not deleted";

  engine::destroyViewController(std::exchange(controller_, nullptr));
  EXPECT_TRUE(second.isNull()) << "the root outlived the view";
  QWidget alone;
  EXPECT_FALSE(engine::attachRootView(&alone)) << "a destroyed engine still takes roots";
}

// A window that counts the closes that reach it past the engine, as the host's does.
class ClosingWindow final : public QWidget {
 public:
  explicit ClosingWindow(engine::ViewController* controller) : controller_(controller) {}
  int closes = 0;

 protected:
  bool event(QEvent* event) override {
    // The engine sees each event first. An answer ends the handling here and is not counted; an
    // empty optional lets the event go on to the window.
    if (const auto answer = engine::handleTopLevelEvent(controller_, this, event)) return *answer;
    if (event->type() == QEvent::Close) ++closes;
    return QWidget::event(event);
  }

 private:
  engine::ViewController* controller_;
};

TEST_F(EngineTest, WithoutACloseHandlerTheWindowClosesAtOnce) {
  ASSERT_NE(start(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return record().contains("attached"); }));
  ClosingWindow window(controller_);
  window.show();
  EXPECT_TRUE(window.close());
  EXPECT_EQ(window.closes, 1);
}

TEST_F(EngineTest, ACloseHandlerHidesTheWindowAndItClosesOnlyWhenTheHandlerIsDone) {
  ASSERT_NE(start(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return record().contains("attached"); }));
  int handled = 0;
  std::function<void()> finish;
  engine::setCloseHandler([&](std::function<void()> done) {
    ++handled;
    // Moving done out lets the handler return while the close is still pending, so the test
    // decides when it finishes.
    finish = std::move(done);
  });
  ClosingWindow window(controller_);
  window.show();
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(window.closes, 0);
  // A second close while the handler runs starts nothing new.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(handled, 1);
  ASSERT_TRUE(finish);
  finish();
  finish();  // a second call does nothing
  // The close may come on a later turn than finish(), so the test waits for it. It now passes the
  // engine and is counted, unlike the two attempts before.
  ASSERT_TRUE(spinUntil([&] { return window.closes > 0; }));
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(handled, 1);
}

TEST_F(EngineTest, TheDoneOfACloseHandlerMayRunAfterTheEngineIsGone) {
  ASSERT_NE(start(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return record().contains("attached"); }));
  std::function<void()> finish;
  engine::setCloseHandler([&](std::function<void()> done) { finish = std::move(done); });
  auto window = std::make_unique<ClosingWindow>(controller_);
  window->show();
  window->close();
  ASSERT_TRUE(finish);
  window.reset();
  engine::destroyViewController(std::exchange(controller_, nullptr));
  // Both the window and the engine are gone by now, so done may touch neither. The test has no
  // value to check: it passes if nothing crashes.
  finish();
  // About 30 ms of turns, so that anything finish() queued also runs within this test.
  spinUntil([] { return false; }, 3);
}

TEST_F(EngineTest, TheNextFrameCallbackRunsOnceAfterTheApplicationsViewIsInPlace) {
  ASSERT_NE(start(), nullptr);
  int calls = 0;
  bool entryHadRun = false;
  // The callback is a plain function pointer, so its lambda can capture nothing and its state
  // travels through the void pointer. The context must live until the callback has run.
  struct Context {
    int* calls;
    bool* entryHadRun;
    EngineTest* test;
  } context{&calls, &entryHadRun, this};
  engine::setNextFrameCallback(
      engine::viewControllerEngine(controller_),
      [](void* raw) {
        auto* c = static_cast<Context*>(raw);
        ++*c->calls;
        *c->entryHadRun = c->test->record().contains("attached");
      },
      &context);
  engine::forceRedraw(controller_);

  // The record is read inside the callback, because by the time this wait ends the entry point
  // could have run in either order.
  ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
  EXPECT_TRUE(entryHadRun) << "the first frame came before the application's view";
  engine::forceRedraw(controller_);
  // A second redraw and about 200 ms give a callback that was wrongly kept the chance to run
  // again.
  spinUntil([] { return false; }, 20);
  EXPECT_EQ(calls, 1);
}

// Counts the paint events of `view` and of the widgets inside it, for as long as it lives.
class PaintCount final : public QObject {
 public:
  // A filter on the application sees the events of every widget in this thread, so children added
  // to the view later are counted as well.
  explicit PaintCount(QWidget* view) : view_(view) { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
  int paints() const { return paints_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf is false for the widget itself, hence the separate comparison. Returning false
    // below lets every event through unchanged.
    if (event->type() == QEvent::Paint && widget != nullptr && (widget == view_ || view_->isAncestorOf(widget))) {
      ++paints_;
    }
    return false;
  }

 private:
  QWidget* view_;
  int paints_ = 0;
};

TEST_F(EngineTest, TheHiddenViewIsPaintedOnlyOnceItsWindowShows) {
  ASSERT_NE(start(), nullptr);
  QWidget window;
  window.resize(300, 200);
  QWidget* view = engine::viewWidget(engine::viewControllerView(controller_));
  view->setParent(&window);
  const PaintCount count(view);
  bool framed = false;
  engine::setNextFrameCallback(
      engine::viewControllerEngine(controller_), [](void* raw) { *static_cast<bool*>(raw) = true; }, &framed);
  engine::forceRedraw(controller_);
  ASSERT_TRUE(spinUntil([&] { return framed; }));
  EXPECT_EQ(count.paints(), 0) << "the view was painted while its window was hidden";

  window.show();
  EXPECT_TRUE(spinUntil([&] { return count.paints() > 0; })) << "the shown window never painted the view";
  // The window is a local and deletes its children when it goes, before TearDown destroys the
  // controller, so the view has to leave it first.
  view->setParent(nullptr);  // the controller owns the view
}

TEST_F(EngineTest, OnceShownTheNextFrameIsARepaintOfTheWindow) {
  ASSERT_NE(start(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return record().contains("attached"); }));
  QWidget window;
  QWidget* view = engine::viewWidget(engine::viewControllerView(controller_));
  view->setParent(&window);
  window.resize(300, 200);
  window.show();
  // About 50 ms for the first paints to pass before the callback is set.
  spinUntil([] { return false; }, 5);

  int calls = 0;
  engine::setNextFrameCallback(
      engine::viewControllerEngine(controller_), [](void* raw) { ++*static_cast<int*>(raw); }, &calls);
  engine::forceRedraw(controller_);
  EXPECT_TRUE(spinUntil([&] { return calls > 0; }));
  view->setParent(nullptr);  // the controller owns the view
}

TEST_F(EngineTest, RegistrarsKeepTheirOrderAndServicesLiveAsLongAsTheEngine) {
  ASSERT_NE(start(), nullptr);
  engine::Engine* eng = engine::viewControllerEngine(controller_);
  engine::PluginRegistrar* first = engine::pluginRegistrar(eng, "b_first");
  // Asked for second though it sorts first, so a list kept in alphabetical order would fail the
  // comparison below.
  engine::pluginRegistrar(eng, "a_second");
  // Asking again for a known name returns the same registrar and adds no second entry to the list.
  EXPECT_EQ(engine::pluginRegistrar(eng, "b_first"), first);
  EXPECT_EQ(engine::requestedRegistrars(eng), (std::vector<std::string>{"b_first", "a_second"}));

  QPointer<QObject> replaced = new QObject;
  first->publish(replaced);
  QPointer<QObject> service = new QObject;
  first->publish(service);
  EXPECT_TRUE(replaced.isNull());
  EXPECT_EQ(engine::plugin("b_first"), service.data());
  EXPECT_EQ(engine::plugin("a_second"), nullptr);
  // The typed lookup gives null when the service exists but is not of the class asked for.
  EXPECT_EQ(engine::plugin<QLabel>("b_first"), nullptr);

  engine::destroyViewController(std::exchange(controller_, nullptr));
  EXPECT_TRUE(service.isNull());
  EXPECT_EQ(engine::plugin("b_first"), nullptr);
}

TEST_F(EngineTest, AnEntryPointThatFailsEndsTheEventLoopWithOne) {
  qputenv("VELQ_TEST_APP_EXIT", "3");
  ASSERT_NE(start(), nullptr);
  QEventLoop loop;
  // A guard against hanging: if the engine does not end the loop within 3 seconds, it ends with -1
  // and the test fails. The entry point's 3 must arrive as 1.
  QTimer::singleShot(3000, &loop, [&loop] { loop.exit(-1); });
  EXPECT_EQ(loop.exec(), 1);
}

TEST(EngineDpi, ScreensAtScaleOneAndNone) {
  // No screen counts as scale one, which is 96. The next check needs a primary screen at that
  // scale as well.
  EXPECT_EQ(engine::monitorDpi(nullptr), 96);
  EXPECT_EQ(engine::monitorDpi(QGuiApplication::primaryScreen()), 96);
}

}  // namespace
