// The real program's start, step by step as its start-up trace reports it: the first frame is
// not held up by the secure store, which is read once it is on the screen. Runs with the test
// services (see CMakeLists), so the store is a real Secret Service over D-Bus.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The marks of one start on the profile in `data` until the secure store has been read, in ms.
std::map<std::string, double> marksUntilCredentialsRead(const QTemporaryDir& data, QString* log) {
  QTemporaryDir runtime;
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
  while (!seen.contains("startup keychain-read-done") && !seen.contains("startup keychain-check-done") &&
         timer.elapsed() < 60000 &&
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

// A new profile, and the same profile started again: the credentials screen is the first
// frame, and the store is asked (whether a pair was stored there all the same) only after it.
TEST(VelqStart, ANewProfileShowsTheCredentialsScreenBeforeTheSecureStoreIsRead) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "needs the test services";
  QTemporaryDir data;
  for (const char* start : {"first start", "second start"}) {
    QString log;
    const auto marks = marksUntilCredentialsRead(data, &log);
    for (const char* step : {"root-view", "credentials-screen", "first-frame", "keychain-check", "keychain-check-done"}) {
      ASSERT_TRUE(marks.count(step)) << start << ": " << step << " missing:\n" << log.toStdString();
    }
    EXPECT_FALSE(marks.count("keychain-read")) << start << ":\n" << log.toStdString();
    EXPECT_LE(marks.at("root-view"), marks.at("credentials-screen")) << start << ":\n" << log.toStdString();
    EXPECT_LE(marks.at("credentials-screen"), marks.at("first-frame")) << start << ":\n" << log.toStdString();
    EXPECT_LE(marks.at("first-frame"), marks.at("keychain-check")) << start << ":\n" << log.toStdString();
    EXPECT_LE(marks.at("keychain-check"), marks.at("keychain-check-done")) << start << ":\n" << log.toStdString();
  }
}

// A profile whose settings come from before the mark of stored credentials: the splash is the
// first frame, and the store is read once it is on the screen.
TEST(VelqStart, AProfileFromBeforeTheMarkReadsTheSecureStoreOnlyOnceTheFirstFrameIsOnTheScreen) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "needs the test services";
  QTemporaryDir data;
  ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("velq"))));
  QFile settings(data.filePath(QStringLiteral("velq/preferences.json")));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(R"({"locale": {"s": "en"}})");
  settings.close();
  QString log;
  const auto marks = marksUntilCredentialsRead(data, &log);
  for (const char* step : {"root-view", "first-frame", "keychain-read", "keychain-read-done"}) {
    ASSERT_TRUE(marks.count(step)) << step << " missing:\n" << log.toStdString();
  }
  EXPECT_LE(marks.at("root-view"), marks.at("first-frame")) << log.toStdString();
  EXPECT_LE(marks.at("first-frame"), marks.at("keychain-read")) << log.toStdString();
  EXPECT_LE(marks.at("keychain-read"), marks.at("keychain-read-done")) << log.toStdString();
}

}  // namespace
