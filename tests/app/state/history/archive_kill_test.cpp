#include "app/state/history/contact_changes.h"
#include "app/state/history/message_archive.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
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

// Runs the child in `mode` (its changes every 20 ms), kills it after a random 5.5 to 9 s and
// hands the changes it reported (id -> ms on the monotonic clock) and the kill's time.
struct StreamRun {
  std::map<std::int64_t, std::int64_t> changedAt;
  std::int64_t killedAt = 0;
};

StreamRun runAndKill(const QString& path, const QString& mode, std::mt19937& random) {
  std::uniform_int_distribution<int> runMs(5'500, 9'000);
  StreamRun run;
  QProcess child;
  child.setProgram(QStringLiteral(ARCHIVE_SAVE_CHILD));
  child.setArguments({path, mode});
  child.start();
  EXPECT_TRUE(child.waitForStarted(30'000)) << child.errorString().toStdString();
  EXPECT_TRUE(child.waitForReadyRead(30'000)) << child.readAllStandardError().toStdString();
  // Waits on the child's output, which comes every 20 ms, until the run is over.
  const auto started = std::chrono::steady_clock::now();
  const auto runFor = std::chrono::milliseconds(runMs(random));
  while (std::chrono::steady_clock::now() - started < runFor) child.waitForReadyRead(100);
  run.killedAt =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  child.kill();
  EXPECT_TRUE(child.waitForFinished(30'000));
  const QByteArray output = child.readAllStandardOutput();
  EXPECT_TRUE(child.readAllStandardError().isEmpty());
  const QByteArray whole = output.left(output.lastIndexOf('\n') + 1);
  for (const QByteArray& line : whole.split('\n')) {
    const auto parts = line.split(' ');
    if (parts.size() == 3 && parts[0] == "changed") run.changedAt[parts[1].toLongLong()] = parts[2].toLongLong();
  }
  return run;
}

// The write after the wait: encoding and an fsync on a busy machine.
constexpr std::int64_t kWriteAllowanceMs = 1'500;

// A contact log whose contact keeps changing its name is killed at a random moment: the file
// holds every change older than the longest wait.
TEST(ArchiveKillTest, AKillDuringASteadyStreamOfContactChangesLosesAtMostTheLongestWait) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("velq_contact_changes.json");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::int64_t longestWaitMs = ContactChangeLog::kSaveLongestWait.count();
  std::int64_t worstWindowMs = 0;
  for (int round = 0; round < 2; ++round) {
    QFile::remove(path);
    const StreamRun run = runAndKill(path, QStringLiteral("contacts"), random);
    ASSERT_FALSE(run.changedAt.empty()) << "round " << round;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "round " << round << ": nothing saved while changes kept coming";
    const auto contents = ContactChangeLog::_decode(file.readAll());
    ASSERT_EQ(contents.skipped, 0u);
    // Change k logs "n<k-1>" as the old name: the newest entry names the last change saved.
    std::int64_t newest = 0;
    for (const auto& stored : contents.entries) {
      newest = std::max<std::int64_t>(newest, std::stoll(stored.change.before.substr(1)) + 1);
    }
    ASSERT_EQ(contents.entries.size(), static_cast<std::size_t>(newest)) << "round " << round << ": an entry lost";
    const auto lost = run.changedAt.upper_bound(newest);
    const std::int64_t windowMs = lost == run.changedAt.end() ? 0 : run.killedAt - lost->second;
    worstWindowMs = std::max(worstWindowMs, windowMs);
    EXPECT_LE(windowMs, longestWaitMs + kWriteAllowanceMs) << "round " << round << ": unsaved for " << windowMs << " ms";
  }
  std::printf("contact log: longest unsaved window at a kill: %lld ms (longest wait %lld ms)\n",
              static_cast<long long>(worstWindowMs), static_cast<long long>(longestWaitMs));
}

// A child whose changes never pause is killed at a random moment: the file must hold every
// change made longer ago than the longest wait (and the write that follows it), and the
// oldest change it lacks tells the unsaved window at the kill.
TEST(ArchiveKillTest, AKillDuringASteadyStreamLosesAtMostTheLongestWait) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("velq_archive.json");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::int64_t longestWaitMs = MessageArchive::kSaveLongestWait.count();
  std::int64_t worstWindowMs = 0;
  for (int round = 0; round < 3; ++round) {
    const StreamRun run = runAndKill(path, QStringLiteral("stream"), random);
    ASSERT_FALSE(run.changedAt.empty()) << "round " << round;
    MessageArchive::Tables tables;
    try {
      tables = MessageArchive::_read(path);
    } catch (const std::exception& error) {
      FAIL() << "round " << round << ": nothing saved while the changes kept coming: " << error.what();
    }
    ASSERT_EQ(tables.skipped, 0u) << "round " << round;
    std::int64_t newest = 0;
    for (const auto& [key, kept] : tables.deleted) newest = std::max(newest, kept.message->id);
    const std::int64_t oldest = std::max<std::int64_t>(1, newest - 299);
    ASSERT_EQ(tables.deleted.size(), static_cast<std::size_t>(newest - oldest + 1)) << "round " << round;
    // The first change the file lacks was made this long before the kill.
    const auto lost = run.changedAt.upper_bound(newest);
    const std::int64_t windowMs = lost == run.changedAt.end() ? 0 : run.killedAt - lost->second;
    worstWindowMs = std::max(worstWindowMs, windowMs);
    EXPECT_LE(windowMs, longestWaitMs + kWriteAllowanceMs) << "round " << round << ": unsaved for " << windowMs << " ms";
  }
  std::printf("archive: longest unsaved window at a kill: %lld ms (longest wait %lld ms)\n",
              static_cast<long long>(worstWindowMs), static_cast<long long>(longestWaitMs));
}

}  // namespace
}  // namespace norvel
