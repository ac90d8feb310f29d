#include "support/render_png.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace norvel::testing {

void spinEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QImage renderPng(QWidget* widget, QSize size, const QString& name) {
  widget->resize(size);
  widget->show();
  spinEvents();
  const QImage image = widget->grab().toImage();
  QString dir = qEnvironmentVariable("NORVEL_PNG_DIR");
  if (dir.isEmpty()) dir = QDir::current().filePath(QStringLiteral("png"));
  QDir().mkpath(dir);
  image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
  return image;
}

}  // namespace norvel::testing
