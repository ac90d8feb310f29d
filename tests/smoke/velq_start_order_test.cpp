// The real program's start, step by step as its start-up trace reports it: the first frame
// (the splash) is not held up by the secure store, which is read once it is on the screen.
// Runs with the test services (see CMakeLists), so the store is a real Secret Service over
// D-Bus; what it holds (and so the screen that follows) may differ from run to run.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The marks of one start until the credentials have been read, in ms.
std::map<std::string, double> marksUntilCredentialsRead(QString* log) {
  QTemporaryDir data, runtime;
  QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", data.path());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("VELQ_STARTUP_TRACE", "yes");
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VELQ_PATH), {});
  QByteArray seen;
  QElapsedTimer timer;
  timer.start();
  while (!seen.contains("startup keychain-read-done") && timer.elapsed() < 60000 &&
         process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(50);
    seen += process.readAllStandardError();
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  seen += process.readAllStandardError();
  *log = QString::fromUtf8(seen);
  std::map<std::string, double> marks;
  static const QRegularExpression mark(QStringLiteral("^velq: startup (\\S+) ([0-9.]+)$"),
                                       QRegularExpression::MultilineOption);
  for (auto it = mark.globalMatch(*log); it.hasNext();) {
    const auto m = it.next();
    marks.emplace(m.captured(1).toStdString(), m.captured(2).toDouble());
  }
  return marks;
}

TEST(VelqStart, TheSecureStoreIsReadOnlyOnceTheFirstFrameIsOnTheScreen) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "needs the test services";
  QString log;
  const auto marks = marksUntilCredentialsRead(&log);
  for (const char* step : {"root-view", "first-frame", "keychain-read", "keychain-read-done"}) {
    ASSERT_TRUE(marks.count(step)) << step << " missing:\n" << log.toStdString();
  }
  EXPECT_LE(marks.at("root-view"), marks.at("first-frame")) << log.toStdString();
  EXPECT_LE(marks.at("first-frame"), marks.at("keychain-read")) << log.toStdString();
  EXPECT_LE(marks.at("keychain-read"), marks.at("keychain-read-done")) << log.toStdString();
}

}  // namespace
