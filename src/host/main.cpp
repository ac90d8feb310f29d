// `velq`: the program the user starts. It describes the engine project, opens the main window
// at a size that follows the primary screen's work area, runs `app` through the engine inside
// it and runs the event loop until the window closes. Everything happens on the main thread.

#include "engine/embedding.h"
#include "host/common/argument_text.h"
#include "host/common/window_geometry.h"
#include "host/guarded_application.h"
#include "host/host_window.h"
#include "host/portal_dialogs.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

using velq::engine::EngineProject;

// The engine's files sit in the folder "data" beside the program.
EngineProject projectFor(const QString& folder) {
  EngineProject project;
  project.assetsPath = folder + QStringLiteral("/engine_assets");
  project.icuDataPath = folder + QStringLiteral("/icudtl.dat");
  project.appModulePath = folder + QStringLiteral("/app.so");
  return project;
}

// The primary screen's work area in physical pixels and its DPI.
velq::host::WindowRect initialGeometry() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, velq::host::kMaxWindowWidth, velq::host::kMaxWindowHeight};
  const QRect area = screen->availableGeometry();
  const qreal ratio = screen->devicePixelRatio();
  const auto physical = [ratio](int value) { return static_cast<int>(std::lround(value * ratio)); };
  return velq::host::mainWindowRect({physical(area.left()), physical(area.top()), physical(area.left() + area.width()),
                                     physical(area.top() + area.height())},
                                    velq::engine::monitorDpi(screen));
}

// VELQ_AUTOCLOSE_MS lets the smoke tests close the window the way a user would, after the
// given time, on platforms without a window manager (offscreen). The window shows itself only
// at the engine's first frame, so a busy machine may not have shown it yet: then it tries again.
void closeVisibleWindows(QApplication& app) {
  bool closed = false;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    std::fprintf(stderr, "velq: closing window \"%s\"\n", qPrintable(window->windowTitle()));
    window->close();
    closed = true;
  }
  if (!closed) QTimer::singleShot(50, &app, [&app] { closeVisibleWindows(app); });
}

void scheduleAutoClose(QApplication& app) {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VELQ_AUTOCLOSE_MS", &ok);
  if (!ok || ms < 0) return;
  QTimer::singleShot(ms, &app, [&app] { closeVisibleWindows(app); });
}

// VELQ_CLOSE_ON_INPUT lets a test close the window the same way at the moment the program has
// reached the state the test waits for: the first input (or the end of it) on standard input
// closes the visible windows.
void closeOnInput(QApplication& app) {
  if (qEnvironmentVariableIsEmpty("VELQ_CLOSE_ON_INPUT")) return;
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
  QObject::connect(input, &QSocketNotifier::activated, &app, [&app, input] {
    input->setEnabled(false);
    char ignored[64];
    (void)::read(STDIN_FILENO, ignored, sizeof ignored);
    closeVisibleWindows(app);
  });
}

// The window's teardown (the engine and `app` with it) posts the last turns of the work it
// abandoned: waiters told that what they waited for is gone, objects deleted later. They are
// delivered before the program ends, a few rounds deep, so that work ends rather than being
// dropped with the event queue.
void deliverLastEvents() {
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments go to `app` as they are; Qt sees only the program name, so no argument
  // can act as a switch of the toolkit.
  std::vector<std::string> arguments = velq::host::argumentsAfterProgramName(argc, argv);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  // The file dialogs are the desktop portal's where one serves; Qt picks its theme right below.
  velq::host::preferDesktopPortalDialogs();
  velq::host::GuardedApplication app(qtArgc, qtArgv);
  // The desktop ties the window to the installed desktop entry by this name: it is the
  // Wayland app id and the entry's file name without ".desktop". The program's own name,
  // "velq", stays its window class and names its data folder.
  QGuiApplication::setDesktopFileName(QStringLiteral(NORVEL_APPLICATION_ID));
  // The window decides when the program ends, not the last window of `app` that closes.
  QApplication::setQuitOnLastWindowClosed(false);

  EngineProject project = projectFor(QStringLiteral("data"));
  project.entrypointArguments = std::move(arguments);
  int status = 0;
  {
    velq::host::HostWindow window(project);
    const velq::host::WindowRect rect = initialGeometry();
    if (!window.openWindow(QStringLiteral("NORVEL"), QPoint(rect.x, rect.y), QSize(rect.width, rect.height))) {
      return 1;
    }
    window.setExitOnClose(true);
    scheduleAutoClose(app);
    closeOnInput(app);
    // 0 once the window closed; 1 when the engine ends the loop because `app` could not start.
    status = QApplication::exec();
  }
  deliverLastEvents();
  return status;
}
