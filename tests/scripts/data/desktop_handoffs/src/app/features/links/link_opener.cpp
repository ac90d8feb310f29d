bool openOutside(QWidget* from, const QUrl& address) { return launchAddress(from, address); }
