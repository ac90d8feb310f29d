void openLocalFile(const QString& path) { openLocalFileInDesktop(path); }
