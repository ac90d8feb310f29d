#include "app/state/history/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <string>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace norvel {

namespace {

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

// The rename itself must reach the disk too, or a crash of the machine could bring the old
// name back.
void syncFolder(const QString& path) {
#ifndef Q_OS_WIN
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
#else
  (void)path;
#endif
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString temporary = path + QStringLiteral(".tmp");
  {
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      throw FileWriteError("cannot open " + temporary.toStdString() + ": " + file.errorString().toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
      const std::string reason = file.errorString().toStdString();
      file.close();
      throw FileWriteError("cannot write " + temporary.toStdString() + ": " + reason);
    }
  }
  std::error_code error;
  std::filesystem::rename(fsPath(temporary), fsPath(path), error);
  if (error) throw FileWriteError("cannot rename " + temporary.toStdString() + ": " + error.message());
  syncFolder(path);
}

bool moveAside(const QString& path) {
  std::error_code error;
  std::filesystem::rename(fsPath(path), fsPath(path + QStringLiteral(".bad")), error);
  return !error;
}

}  // namespace norvel
