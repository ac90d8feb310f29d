/*
 * Deletes files from the old end of a folder's listing until both the file count and the total
 * size fit their limits.
 */
#include "app/core/bounded_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace norvel {

int trimFolder(const QString& folder, int maxFiles, qint64 maxBytes, const QStringList& keep) {
  QStringList kept;
  // Made absolute because the match below compares path text.
  for (const QString& path : keep) kept.append(QFileInfo(path).absoluteFilePath());
  QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  qint64 bytes = 0;
  for (const QFileInfo& file : files) bytes += file.size();
  qsizetype count = files.size();
  // Newest first; the oldest are taken from the back.
  std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() > b.lastModified();
  });
  int removed = 0;
  for (qsizetype i = files.size() - 1; i >= 0 && (count > maxFiles || bytes > maxBytes); --i) {
    const QFileInfo& file = files[i];
    // Kept files still count towards both totals: with a limit of one file and two kept, both stay
    // and the folder remains over it.
    if (kept.contains(file.absoluteFilePath())) continue;
    if (!QFile::remove(file.absoluteFilePath())) continue;
    --count;
    // QFileInfo cached this size during the summing loop, so it can still be read after the
    // removal.
    bytes -= file.size();
    ++removed;
  }
  return removed;
}

}  // namespace norvel
