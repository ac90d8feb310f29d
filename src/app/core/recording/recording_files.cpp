/*
 * Keeps recordings in a folder that gives no access to group or others. newRecordingFile() has
 * ensurePrivateRecordingsFolder() create or tighten the folder before it reserves a file there,
 * while removeOldRecordings() only checks the folder and never repairs it. The checks use lstat,
 * so a symbolic link is judged as a link and not as its target.
 */
#include "app/core/recording/recording_files.h"

#include "app/core/async/debug_log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace norvel {

QString recordingsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/recordings");
}

namespace {

// Whether `folder` is a real folder of this user's and nobody else's.
bool isPrivateFolder(const QByteArray& folder) {
  struct stat info {};
  if (::lstat(folder.constData(), &info) != 0) return false;
  // The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
  // fails.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

bool ensurePrivateRecordingsFolder(const QString& folder) {
  const QByteArray native = QFile::encodeName(folder);
  const QFileInfo parent(QFileInfo(folder).absolutePath());
  if (!parent.exists() && !QDir().mkpath(parent.absoluteFilePath())) return false;
  // An existing entry is no failure yet; the checks below decide whether it can be used.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return false;
  // A link or a folder someone else made in our place is never written into.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    debugLog("recordings folder refused: not a folder of this user");
    return false;
  }
  // Tightens a folder of this user's that has, say, mode 0755.
  if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
  // chmod works on the path, not on what lstat saw, so the result is looked at afresh.
  return isPrivateFolder(native);
}

std::optional<QString> newRecordingFile(const QString& folder, const QString& suffix) {
  if (!ensurePrivateRecordingsFolder(folder)) return std::nullopt;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name clash is worth another random name; any other error would most likely come back.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void removeRecording(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

int removeOldRecordings(const QString& folder, std::chrono::hours age, const QDateTime& now) {
  if (!isPrivateFolder(QFile::encodeName(folder))) return 0;
  // An age of 168 hours puts the limit 604800 seconds before now; a file changed exactly then
  // stays.
  const QDateTime limit = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(age).count());
  int removed = 0;
  // Without the Subdirectories flag, only files directly in the folder are visited.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  while (it.hasNext()) {
    const QFileInfo file(it.next());
    if (file.lastModified() < limit && QFile::remove(file.absoluteFilePath())) ++removed;
  }
  return removed;
}

}  // namespace norvel
