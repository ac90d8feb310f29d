/*
 * Checks trimFolder() on real files in temporary folders. writeAged() creates files of a known
 * size with a backdated modification time, trimFolder() removes the oldest until both bounds hold,
 * and names() lists what remains.
 */
#include "app/core/bounded_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// Writes `name` with `size` bytes, last written `age` seconds ago.
QString writeAged(const QTemporaryDir& dir, const QString& name, int size, int age) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(size, 'x'));
  // Written out first, so the close does not write again and stamp the file anew.
  EXPECT_TRUE(file.flush());
  // QFile sets a file time only while the file is open, so this has to come before close().
  EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
  file.close();
  return path;
}

QStringList names(const QTemporaryDir& dir) {
  QStringList out = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  return out;
}

TEST(TrimFolder, TheOldestGoFirstUntilTheCountAndTheBytesFit) {
  struct Case {
    const char* what;
    int maxFiles;
    qint64 maxBytes;
    QStringList left;
  };
  // a is the oldest, e the newest; each holds 100 bytes but c, which holds 300.
  const Case cases[] = {
      {"within bounds", 5, 1000, {"a", "b", "c", "d", "e"}},
      {"count bound", 3, 1000, {"c", "d", "e"}},
      {"byte bound", 5, 450, {"d", "e"}},
      {"both", 1, 1000, {"e"}},
      {"nothing may stay", 0, 0, {}},
  };
  // With the byte bound of 450, the five files hold 700 bytes: 600 remain without a, 500 without b
  // and 200 without c, so d and e stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    int age = 50;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      writeAged(dir, QString::fromLatin1(name), name[0] == 'c' ? 300 : 100, age);
      age -= 10;
    }
    const int removed = trimFolder(dir.path(), c.maxFiles, c.maxBytes);
    EXPECT_EQ(names(dir), c.left);
    EXPECT_EQ(removed, 5 - static_cast<int>(c.left.size()));
  }
}

TEST(TrimFolder, KeepsTheNamedFilesAndWhatIsNoPlainFile) {
  QTemporaryDir dir;
  const QString old = writeAged(dir, "old", 100, 100);
  writeAged(dir, "middle", 100, 50);
  writeAged(dir, "fresh", 100, 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  ASSERT_TRUE(QFile::link(old, dir.filePath("link")));
  // The kept file takes up the single place allowed, so middle and fresh both go although fresh is
  // the newest.
  EXPECT_EQ(trimFolder(dir.path(), 1, 1'000'000, {old}), 2);
  EXPECT_EQ(names(dir), (QStringList{"link", "old"}));
  EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
}

TEST(TrimFolder, AMissingFolderIsNothingToDo) {
  EXPECT_EQ(trimFolder(QStringLiteral("/nonexistent/norvel-trim"), 0, 0), 0);
}

}  // namespace
}  // namespace norvel
