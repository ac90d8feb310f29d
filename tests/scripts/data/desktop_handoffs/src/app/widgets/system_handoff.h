bool openAddress(const QUrl& address);
bool openLocalFileInDesktop(const QString& path);
