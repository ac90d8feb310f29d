// The real program started twice. The second start on a profile hands its request to the
// program already running there and ends at once with 0, without a window of its own; a start
// on another profile is a program of its own. Each test runs inside its own network namespace
// and its own session bus (see CMakeLists).

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One velq process on the profile below `data`, its sockets below `runtime`.
class Velq {
 public:
  Velq(const QString& data, const QString& runtime, int autoCloseMs) {
    auto env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_RUNTIME_DIR", runtime);
    // The marks of the start say when the first frame is on the screen.
    env.insert("VELQ_STARTUP_TRACE", "yes");
    if (autoCloseMs >= 0) env.insert("VELQ_AUTOCLOSE_MS", QString::number(autoCloseMs));
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(VELQ_PATH), {});
  }

  ~Velq() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Waits up to `ms` for `text` on stderr.
  bool waitFor(const char* text, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!stderr_.contains(text)) {
      if (timer.elapsed() > ms || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(50);
      stderr_ += process_.readAllStandardError();
    }
    return true;
  }

  // Waits up to `ms` for the end; false when it is still running.
  bool waitForEnd(int ms) {
    const bool ended = process_.waitForFinished(ms);
    stderr_ += process_.readAllStandardError();
    return ended;
  }

  bool running() const { return process_.state() != QProcess::NotRunning; }
  bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
  int exitCode() const { return process_.exitCode(); }
  std::string log() const { return stderr_.toStdString(); }
  QString stderrText() const { return QString::fromUtf8(stderr_); }

 private:
  QProcess process_;
  QByteArray stderr_;
};

// The runtime folder as the session gives it: the user's alone.
std::unique_ptr<QTemporaryDir> runtimeFolder() {
  auto dir = std::make_unique<QTemporaryDir>();
  QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

constexpr int kStartMs = 60000;

TEST(VelqSecondInstance, ASecondStartOnTheSameProfileHandsOverAndEndsWithoutAWindow) {
  QTemporaryDir data;
  const auto runtime = runtimeFolder();
  ASSERT_TRUE(data.isValid() && runtime->isValid());

  Velq first(data.path(), runtime->path(), -1);
  ASSERT_TRUE(first.waitFor("startup first-frame", kStartMs)) << first.log();

  // Told to close its window after a while, the second would show it and say so, were it
  // a program of its own.
  Velq second(data.path(), runtime->path(), 1000);
  ASSERT_TRUE(second.waitForEnd(kStartMs)) << "the second start kept running:\n" << second.log();
  EXPECT_TRUE(second.exitedNormally()) << second.log();
  EXPECT_EQ(second.exitCode(), 0) << second.log();
  EXPECT_FALSE(second.stderrText().contains("closing window")) << second.log();
  // It ended before showing anything: its start never reached the first frame.
  EXPECT_FALSE(second.stderrText().contains("startup first-frame")) << second.log();
  EXPECT_FALSE(second.stderrText().contains("could not start")) << second.log();

  // The first keeps running, and a third start is handed over to it just the same.
  EXPECT_TRUE(first.running()) << first.log();
  Velq third(data.path(), runtime->path(), 1000);
  ASSERT_TRUE(third.waitForEnd(kStartMs)) << third.log();
  EXPECT_EQ(third.exitCode(), 0) << third.log();
  EXPECT_FALSE(third.stderrText().contains("closing window")) << third.log();
  EXPECT_TRUE(first.running()) << first.log();
}

TEST(VelqSecondInstance, AStartOnAnotherProfileIsAProgramOfItsOwn) {
  QTemporaryDir data, otherData;
  const auto runtime = runtimeFolder();
  ASSERT_TRUE(data.isValid() && otherData.isValid() && runtime->isValid());

  Velq first(data.path(), runtime->path(), -1);
  ASSERT_TRUE(first.waitFor("startup first-frame", kStartMs)) << first.log();

  Velq other(otherData.path(), runtime->path(), 1000);
  ASSERT_TRUE(other.waitForEnd(kStartMs)) << other.log();
  EXPECT_EQ(other.exitCode(), 0) << other.log();
  EXPECT_TRUE(other.stderrText().contains("closing window \"NORVEL\"")) << other.log();
  EXPECT_TRUE(first.running()) << first.log();
}

// No socket of the user's own can be made (the runtime folder's place for it is someone else's
// link): the first start still holds the profile by its lock, and a second one does not run
// beside it. It cannot hand its request over, waits its patience out, says so and ends.
TEST(VelqSecondInstance, WithoutASocketASecondStartStillDoesNotRunBesideTheFirst) {
  QTemporaryDir data, theirs;
  const auto runtime = runtimeFolder();
  ASSERT_TRUE(data.isValid() && theirs.isValid() && runtime->isValid());
  ASSERT_TRUE(QFile::link(theirs.path(), runtime->path() + QStringLiteral("/norvel")));

  Velq first(data.path(), runtime->path(), -1);
  ASSERT_TRUE(first.waitFor("startup first-frame", kStartMs)) << first.log();
  Velq second(data.path(), runtime->path(), 1000);
  ASSERT_TRUE(second.waitForEnd(kStartMs)) << "the second start kept running:\n" << second.log();
  EXPECT_NE(second.exitCode(), 0) << second.log();
  EXPECT_FALSE(second.stderrText().contains("startup first-frame")) << second.log();
  EXPECT_TRUE(second.stderrText().contains("already running on this profile")) << second.log();
  EXPECT_TRUE(first.running()) << first.log();
}

// The profile's lock cannot be made (the profile folder's place is taken by a file): the
// program does not start, and says why.
TEST(VelqSecondInstance, AProfileWhoseLockCannotBeMadeDoesNotStart) {
  QTemporaryDir data;
  const auto runtime = runtimeFolder();
  ASSERT_TRUE(data.isValid() && runtime->isValid());
  QFile taken(data.path() + QStringLiteral("/velq"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();

  Velq start(data.path(), runtime->path(), 1000);
  ASSERT_TRUE(start.waitForEnd(kStartMs)) << start.log();
  EXPECT_NE(start.exitCode(), 0) << start.log();
  EXPECT_FALSE(start.stderrText().contains("startup first-frame")) << start.log();
  // The text in the desktop's language, then the reason.
  EXPECT_TRUE(start.stderrText().contains("cannot make the profile folder " + data.path() + "/velq")) << start.log();
}

}  // namespace
