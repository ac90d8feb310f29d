#include "app/app_entry.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// Until the application's root view lands, the module shows one plain window so that the
// host, the loader and the exit codes can be exercised end to end.
int norvel_app_main(int argc, const char* const* argv) {
  (void)argc;
  (void)argv;
  auto* window = new QWidget;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QStringLiteral("NORVEL"));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(new QLabel(QStringLiteral("NORVEL"), window), 0, Qt::AlignCenter);
  window->resize(480, 640);
  window->show();
  return 0;
}
