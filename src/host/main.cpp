#include "app/app_entry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using EntryPoint = int (*)(int, const char* const*);

QString appModulePath() {
#if defined(_WIN32)
  const auto name = QStringLiteral("app.dll");
#else
  const auto name = QStringLiteral("libapp.so");
#endif
  return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// VELQ_AUTOCLOSE_MS lets the smoke tests close the window the way a user would, after the
// given time, on platforms without a window manager (offscreen).
void scheduleAutoClose(QApplication& app) {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VELQ_AUTOCLOSE_MS", &ok);
  if (!ok || ms < 0) return;
  QTimer::singleShot(ms, &app, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      std::fprintf(stderr, "velq: closing window \"%s\"\n", qPrintable(window->windowTitle()));
      window->close();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  QLibrary module(appModulePath());
  if (!module.load()) {
    std::fprintf(stderr, "velq: cannot load the application module: %s\n",
                 qPrintable(module.errorString()));
    return 1;
  }
  auto entry = reinterpret_cast<EntryPoint>(module.resolve(kNorvelAppEntryPoint));
  if (entry == nullptr) {
    std::fprintf(stderr, "velq: the application module has no entry point %s\n",
                 kNorvelAppEntryPoint);
    return 1;
  }

  // Arguments after the program name, as UTF-8.
  std::vector<std::string> args;
  for (const QString& arg : QCoreApplication::arguments().mid(1)) args.push_back(arg.toStdString());
  std::vector<const char*> argvUtf8;
  for (const auto& arg : args) argvUtf8.push_back(arg.c_str());
  argvUtf8.push_back(nullptr);

  scheduleAutoClose(app);
  if (entry(static_cast<int>(args.size()), argvUtf8.data()) != 0) {
    std::fprintf(stderr, "velq: the application module could not start\n");
    return 1;
  }
  QApplication::exec();
  return 0;
}
