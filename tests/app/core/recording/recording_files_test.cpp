/*
 * Checks how recording files are created and cleaned up, on real folders inside a temporary
 * directory that goes away with each test. newRecordingFile() has to prepare the folder as well as
 * the file, and the permission bits of both are read back from disk. removeOldRecordings() is
 * given the current time as an argument, so a test can set ages without waiting.
 */
#include "app/core/recording/recording_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace norvel {
namespace {

// Uses lstat so that a link would be reported as itself, not as its target. The mask drops the
// file type bits, leaving values such as 0700. If the call fails, the zeroed struct gives 0 and
// the expectation is already recorded as failed.
mode_t modeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 0777;
}

TEST(RecordingFiles, NewFilesArePrivateAndUnpredictable) {
  QTemporaryDir root;
  // Neither level exists yet, so both have to be created.
  const QString folder = root.filePath(QStringLiteral("cache/recordings"));
  const auto first = newRecordingFile(folder, QStringLiteral(".m4a"));
  const auto second = newRecordingFile(folder, QStringLiteral(".m4a"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(folder).absoluteFilePath());
  EXPECT_TRUE(first->endsWith(QStringLiteral(".m4a")));
  EXPECT_FALSE(QFileInfo(*first).fileName().startsWith(QStringLiteral("voice_")));
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(*first), 0600u);
}

TEST(RecordingFiles, AWideFolderIsNarrowedAndALinkRefused) {
  QTemporaryDir root;
  const QString wide = root.filePath(QStringLiteral("wide"));
  // The mode is set by a separate chmod because the umask may narrow what mkdir gives, while chmod
  // applies 0755 exactly.
  ASSERT_TRUE(QDir().mkdir(wide));
  ::chmod(QFile::encodeName(wide).constData(), 0755);
  ASSERT_TRUE(newRecordingFile(wide, QStringLiteral(".m4a")));
  EXPECT_EQ(modeOf(wide), 0700u);

  // Someone put a link where the folder belongs: nothing is written through it.
  const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
  // The target is a real folder that could be written to, so the refusal below comes from the link
  // and not from a broken path.
  ASSERT_TRUE(QDir().mkdir(elsewhere));
  const QString link = root.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(elsewhere, link));
  EXPECT_FALSE(newRecordingFile(link, QStringLiteral(".m4a")));
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  EXPECT_EQ(removeOldRecordings(link, kRecordingKeepTime, QDateTime::currentDateTime().addYears(1)), 0);
}

TEST(RecordingFiles, OnlyLeftoversOlderThanAWeekGo) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("recordings"));
  const auto old = newRecordingFile(folder, QStringLiteral(".m4a"));
  const auto recent = newRecordingFile(folder, QStringLiteral(".m4a"));
  ASSERT_TRUE(old && recent);
  // One instant serves both the file stamps and the clean-up, so the ages come out the same
  // however slowly the test runs.
  const QDateTime now = QDateTime::currentDateTime();
  // Eight and six days lie on either side of the week, each a full day away, so a clock change of
  // an hour cannot tip the result.
  for (const auto& [path, age] : {std::pair{*old, 8}, std::pair{*recent, 6}}) {
    QFile file(path);
    // Qt sets file times only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(removeOldRecordings(folder, kRecordingKeepTime, now), 1);
  EXPECT_FALSE(QFile::exists(*old));
  EXPECT_TRUE(QFile::exists(*recent));
}

}  // namespace
}  // namespace norvel
