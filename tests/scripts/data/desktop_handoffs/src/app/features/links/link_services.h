bool launchAddress(QWidget* from, const QUrl& address);
