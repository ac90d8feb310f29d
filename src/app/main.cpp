#include "app/app_entry.h"
#include "engine/engine.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// Until the application's root view lands, the module shows one plain view so that the
// host, the engine, the loader and the exit codes can be exercised end to end.
int norvel_app_main(int argc, const char* const* argv) {
  (void)argc;
  (void)argv;
  auto* root = new QWidget;
  root->setWindowTitle(QStringLiteral("NORVEL"));
  auto* layout = new QVBoxLayout(root);
  layout->addWidget(new QLabel(QStringLiteral("NORVEL"), root), 0, Qt::AlignCenter);
  if (!velq::engine::attachRootView(root)) {
    // Started without an engine: the root view is a window of its own.
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->resize(480, 640);
    root->show();
  }
  return 0;
}
