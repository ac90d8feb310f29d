void openLink(QWidget* from, const QUrl& address) { launchAddress(from, address); }
