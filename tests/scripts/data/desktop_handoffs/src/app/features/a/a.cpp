// QDesktopServices::openUrl in a comment is no hand-off, nor is "xdg-open" here.
#include <QDesktopServices>
/* QProcess in a block comment
   spanning lines */
void a(QWidget* w, const QUrl& url) {
  QDesktopServices::openUrl(url);
  QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
  std::system("gio open https://example.org");
  launchAddress(w, url);
  openAddress(url);
  const QLocale here = QLocale::system();
  openAddressBook(w);
  const char* text = "see https://example.org // not a comment";
  openOutside(w, url);
  QDBusMessage::createMethodCall(kPortal, kPath, QStringLiteral("org.freedesktop.portal.OpenURI"), "OpenURI");
}
