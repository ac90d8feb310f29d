bool launchAddress(QWidget* from, const QUrl& address) { return openAddress(address); }
