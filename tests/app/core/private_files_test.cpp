#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvel {
namespace {

// The rights of `path` itself (a link is not followed), or -1 when it is missing.
int modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

bool isOwnFolder(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid();
}

TEST(PrivateTempFolder, EachAreaIsAnOwnerOnlyFolderInsideOneOfARandomName) {
  const QString top = privateTempFolder();
  ASSERT_FALSE(top.isEmpty());
  EXPECT_TRUE(isOwnFolder(top));
  EXPECT_EQ(modeOf(top), 0700);
  // A name nobody can guess ahead: not the fixed names of a shared folder.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^norvel-[A-Za-z0-9]{6}$")).match(QFileInfo(top).fileName()).hasMatch())
      << top.toStdString();
  EXPECT_EQ(privateTempFolder(), top) << "one folder for the whole process";
  for (const char* area : {"stickers", "share", "uploads", "sounds", "pictures"}) {
    const QString folder = privateTempFolder(QString::fromLatin1(area));
    ASSERT_FALSE(folder.isEmpty()) << area;
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(top).absoluteFilePath()) << area;
    EXPECT_TRUE(isOwnFolder(folder)) << area;
    EXPECT_EQ(modeOf(folder), 0700) << area;
  }
}

TEST(PrivateTempFolder, AnAreaWhoseRightsWereWidenedIsNarrowedAgain) {
  const QString folder = privateTempFolder(QStringLiteral("widened"));
  ASSERT_FALSE(folder.isEmpty());
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
  EXPECT_EQ(privateTempFolder(QStringLiteral("widened")), folder);
  EXPECT_EQ(modeOf(folder), 0700);
}

// A folder at a known path (the instance socket's) is used only when it is the user's own, and
// nothing of someone else's or behind a link is changed.
TEST(MakeOwnFolder, UsesOnlyAFolderOfTheUsersOwnThatIsNoLink) {
  QTemporaryDir place;
  ASSERT_TRUE(place.isValid());
  const QDir at(place.path());
  const auto native = [&](const char* name) { return QFile::encodeName(at.filePath(QString::fromLatin1(name))); };
  ASSERT_TRUE(at.mkdir(QStringLiteral("elsewhere")));
  ASSERT_EQ(::chmod(native("elsewhere").constData(), 0755), 0);
  ASSERT_TRUE(at.mkdir(QStringLiteral("wide")));
  ASSERT_EQ(::chmod(native("wide").constData(), 0755), 0);
  ASSERT_TRUE(QFile::link(at.filePath(QStringLiteral("elsewhere")), at.filePath(QStringLiteral("link"))));
  QFile plain(at.filePath(QStringLiteral("file")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  std::vector<std::pair<const char*, bool>> cases = {
      {"missing", true}, {"wide", true}, {"link", false}, {"file", false}};
  // Only the superuser can give a folder to someone else.
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    ASSERT_TRUE(at.mkdir(QStringLiteral("theirs")));
    ASSERT_EQ(::chown(native("theirs").constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(native("theirs").constData(), 0777), 0);
    cases.emplace_back("theirs", false);
  }
  for (const auto& [name, used] : cases) {
    const QString path = at.filePath(QString::fromLatin1(name));
    EXPECT_EQ(makeOwnFolder(path), used) << name;
    if (used) {
      EXPECT_TRUE(isOwnFolder(path)) << name;
      EXPECT_EQ(modeOf(path), 0700) << name;
    }
  }
  EXPECT_TRUE(QFileInfo(at.filePath(QStringLiteral("link"))).isSymLink()) << "the link is not replaced";
  EXPECT_EQ(modeOf(at.filePath(QStringLiteral("elsewhere"))), 0755) << "nor is its target changed";
  EXPECT_TRUE(QFileInfo(at.filePath(QStringLiteral("file"))).isFile());
  if (superuser) {
    EXPECT_EQ(modeOf(at.filePath(QStringLiteral("theirs"))), 0777) << "someone else's folder is left as it is";
  }
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Each damaged file moved aside gets a name of its own: an earlier copy is never replaced.
TEST(MoveAside, NumbersEveryCopyAndReplacesNone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("store.json");
  const QStringList names = {"store.json.bad", "store.json.bad.1", "store.json.bad.2"};
  for (int i = 0; i < names.size(); ++i) {
    put(path, "damaged " + QByteArray::number(i));
    QString movedTo;
    ASSERT_TRUE(moveAside(path, &movedTo));
    EXPECT_EQ(QFileInfo(movedTo).fileName(), names[i]);
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  for (int i = 0; i < names.size(); ++i) EXPECT_EQ(contentOf(dir.filePath(names[i])), "damaged " + QByteArray::number(i));
  EXPECT_FALSE(moveAside(path)) << "nothing there to move";
}

// A write that fails takes its ".tmp" with it and leaves the file as it was.
TEST(WriteFileAtomically, AFailedWriteLeavesTheFileAndNoTemporaryCopy) {
  QTemporaryDir dir;
  // The rename cannot put a file over a folder: the last step fails.
  const QString folder = dir.filePath("taken");
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_THROW(writeFileAtomically(folder, "new"), FileWriteError);
  EXPECT_FALSE(QFileInfo::exists(folder + ".tmp"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // The first step fails: a folder that cannot be written.
  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkdir(locked));
  put(locked + "/file", "old");
  ::chmod(QFile::encodeName(locked).constData(), 0500);
  if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) {  // root writes anyway
    EXPECT_THROW(writeFileAtomically(locked + "/file", "new"), FileWriteError);
    EXPECT_EQ(contentOf(locked + "/file"), "old");
  }
  ::chmod(QFile::encodeName(locked).constData(), 0700);
  writeFileAtomically(locked + "/file", "new");
  EXPECT_EQ(contentOf(locked + "/file"), "new");
  EXPECT_FALSE(QFileInfo::exists(locked + "/file.tmp"));
}

}  // namespace
}  // namespace norvel
