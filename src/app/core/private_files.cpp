#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace norvel {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool restrictOpenFile(QFile& file) {
#ifdef Q_OS_WIN
  (void)file;
  return true;
#else
  return ::fchmod(file.handle(), 0600) == 0;
#endif
}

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
  // A failed write takes its partial copy with it: nothing is left to fill the disk further or
  // to be mistaken for the file.
  const auto fail = [&temporary](const std::string& what) {
    std::error_code ignored;
    std::filesystem::remove(fsPath(temporary), ignored);
    throw FileWriteError(what);
  };
  {
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) {
      fail("cannot open " + temporary.toStdString() + ": " + file.errorString().toStdString());
    }
    // A temporary file left by an interrupted write keeps the rights it was made with.
    if (!restrictOpenFile(file)) {
      const std::string reason = file.errorString().toStdString();
      file.close();
      fail("cannot restrict " + temporary.toStdString() + ": " + reason);
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
      const std::string reason = file.errorString().toStdString();
      file.close();
      fail("cannot write " + temporary.toStdString() + ": " + reason);
    }
  }
  std::error_code error;
  std::filesystem::rename(fsPath(temporary), fsPath(path), error);
  if (error) fail("cannot rename " + temporary.toStdString() + ": " + error.message());
  syncFolder(path);
}

bool moveAside(const QString& path, QString* movedTo) {
  const QString first = path + QStringLiteral(".bad");
  const auto moved = [movedTo](const QString& target) {
    if (movedTo) *movedTo = target;
    return true;
  };
  for (int n = 0; n < 10'000; ++n) {
    const QString target = n == 0 ? first : first + u'.' + QString::number(n);
#ifndef Q_OS_WIN
    // A hard link claims the name only when it is free, so a copy that appears meanwhile is
    // never lost; the damaged name goes once the copy is there.
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0) {
      if (::unlink(from.constData()) != 0) return false;
      syncFolder(path);
      return moved(target);
    }
    if (errno == EEXIST) continue;
    // Other errors: a file system without hard links takes the rename below.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return false;
#endif
    if (QFileInfo::exists(target)) continue;
    std::error_code error;
    std::filesystem::rename(fsPath(path), fsPath(target), error);
    if (error) return false;
    syncFolder(path);
    return moved(target);
  }
  return false;
}

bool makePrivateFolder(const QString& path) {
#ifdef Q_OS_WIN
  return QDir().mkpath(path);
#else
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
  QString current;
  for (const QString& part : parts) {
    current += u'/' + part;
    const QByteArray native = QFile::encodeName(current);
    // 0700 under any umask: the umask can only take rights away, and the owner's are kept.
    if (::mkdir(native.constData(), 0700) == 0) {
      if (::chmod(native.constData(), 0700) != 0) return false;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  const QByteArray native = QFile::encodeName(absolute);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if ((info.st_mode & 0777) == 0700) return true;
  return ::chmod(native.constData(), 0700) == 0;
#endif
}

bool makePrivateFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) {
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly)) return false;
    return restrictOpenFile(file);
  }
  return file.setPermissions(kOwnerOnly);
}

QString privateTempFolder(const QString& area) {
  // Made once per process; the static's destruction at exit removes it with its contents.
  static const QTemporaryDir folder = [] {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    // mkdtemp: a new folder of a random name, 0700, never an existing one.
    return QTemporaryDir(QDir(base).filePath(QStringLiteral("norvel-XXXXXX")));
  }();
  if (!folder.isValid()) return {};
  if (area.isEmpty()) return folder.path();
  const QString path = folder.filePath(area);
  return makePrivateFolder(path) ? path : QString();
}

bool makeOwnFolder(const QString& path) {
#ifdef Q_OS_WIN
  return QDir().mkpath(path);
#else
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, then checked and narrowed through the open folder, so
  // that nothing can be swapped in between the check and the change.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                   ((info.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return own;
#endif
}

}  // namespace norvel
