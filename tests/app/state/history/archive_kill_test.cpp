#include "app/state/history/message_archive.h"
#include "tdlib_ex/td_api.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace norvel {
namespace {

// The highest id the child reported as saved; a last line the kill cut short does not count.
std::int64_t lastSaved(const QByteArray& output, std::int64_t floor) {
  std::int64_t last = floor;
  const QByteArray whole = output.left(output.lastIndexOf('\n') + 1);
  for (const QByteArray& line : whole.split('\n')) {
    if (line.startsWith("saved ")) last = std::max<std::int64_t>(last, line.mid(6).toLongLong());
  }
  return last;
}

// Kills a process that saves the archive in a loop at random moments. After every kill the
// file must decode completely to one whole archive: the ids it holds form one unbroken run
// ending at the last id the child reported saved, or at the one it was writing then.
TEST(ArchiveKillTest, AKilledSaveLeavesTheOldOrTheNewArchiveAndLosesNothingSaved) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("velq_archive.json");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 6'000);

  // Bounds for a child that hangs, not the pace of a healthy one: a sanitized child on a busy
  // machine takes seconds to print its first save.
  constexpr int kPatienceMs = 30'000;
  std::int64_t saved = 0;
  int killed = 0;
  for (int round = 0; round < 200; ++round) {
    QProcess child;
    child.setProgram(QStringLiteral(ARCHIVE_SAVE_CHILD));
    child.setArguments({path});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    ASSERT_TRUE(child.waitForStarted(kPatienceMs)) << child.errorString().toStdString();
    // Killed once it is saving in its loop, at a random moment of it.
    ASSERT_TRUE(child.waitForReadyRead(kPatienceMs)) << child.readAllStandardError().toStdString();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    child.kill();  // SIGKILL
    ASSERT_TRUE(child.waitForFinished(kPatienceMs));
    const QByteArray output = child.readAllStandardOutput();
    const QByteArray errors = child.readAllStandardError();
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    const std::int64_t reported = lastSaved(output, saved);
    if (child.exitStatus() == QProcess::CrashExit) ++killed;

    MessageArchive::Tables tables;
    try {
      tables = MessageArchive::_read(path);
    } catch (const std::exception& error) {
      FAIL() << "round " << round << ": the archive does not decode: " << error.what();
    }
    ASSERT_EQ(tables.skipped, 0u) << "round " << round << ": " << tables.firstProblem;
    std::int64_t newest = 0;
    for (const auto& [key, kept] : tables.deleted) newest = std::max(newest, kept.message->id);
    ASSERT_TRUE(newest == reported || newest == reported + 1)
        << "round " << round << ": file ends at " << newest << ", the child reported " << reported;
    const std::int64_t oldest = std::max<std::int64_t>(1, newest - 299);
    ASSERT_EQ(tables.deleted.size(), static_cast<std::size_t>(newest - oldest + 1)) << "round " << round;
    for (std::int64_t id = oldest; id <= newest; ++id) {
      ASSERT_NE(tables.deleted.find(MessageArchive::_key(ChatId(1), MessageId(id))), nullptr)
          << "round " << round << ": lost " << id;
    }
    saved = newest;
  }
  EXPECT_GE(saved, 200) << "every child saved at least once before it was killed";
  EXPECT_EQ(killed, 200) << "every child ran until it was killed";
}

}  // namespace
}  // namespace norvel
