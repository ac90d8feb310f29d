// The desktop end: the one QDesktopServices call.
#include <QDesktopServices>
bool openAddress(const QUrl& address) { return QDesktopServices::openUrl(address); }
bool openLocalFileInDesktop(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
void helper() { QProcess::startDetached("true"); }
