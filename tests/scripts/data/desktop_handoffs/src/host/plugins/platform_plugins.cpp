#include <QDesktopServices>
bool launch(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }
