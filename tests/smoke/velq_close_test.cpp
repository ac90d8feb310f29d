// The real program with the real TDLib, closed by its window on the phone screen again and
// again in one profile, each time as soon as that screen has been painted. Each test runs
// inside its own network namespace and its own session bus with a fresh unlocked keyring (see
// CMakeLists), so the credentials stored here reach only this program.

#include "app/core/keychain_secure_store.h"
#include "app/state/network_credentials.h"
#include "support/await_task.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace norvel {
namespace {

struct Ending {
  bool reachedPhoneScreen = false;
  bool finished = false;
  bool crashed = false;
  int exitCode = -1;
  QString stderrText;
};

// Starts the program, closes its window as soon as it first painted the phone number screen
// (TDLib has opened its database and asked for the number by then) and waits for the end.
Ending runUntilClosedOnThePhoneScreen(const QString& profile) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", profile);
  env.insert("VELQ_STARTUP_TRACE", "yes");
  env.insert("VELQ_CLOSE_ON_INPUT", "yes");
  process.setProcessEnvironment(env);
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(VELQ_PATH), {});
  Ending ending;
  QByteArray written;
  QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    written += process.readAllStandardError();
    if (written.contains("velq: startup phone-screen ")) {
      ending.reachedPhoneScreen = true;
      break;
    }
  }
  if (ending.reachedPhoneScreen) process.write("close\n");
  ending.finished = process.state() == QProcess::NotRunning ||
                    process.waitForFinished(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  if (!ending.finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  ending.crashed = process.exitStatus() != QProcess::NormalExit;
  ending.exitCode = process.exitCode();
  ending.stderrText = QString::fromUtf8(written + process.readAllStandardError());
  return ending;
}

// The TDLib binlog of slot 1 below `profile`, or empty.
QString binlogIn(const QString& profile) {
  QDirIterator it(profile, {QStringLiteral("td.binlog")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QStringLiteral("/tdlib/account_1/"))) return path;
  }
  return {};
}

TEST(VelqClose, ClosingOnThePhoneScreenEndsWithZeroEveryTime) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "needs the test services";
  QTemporaryDir profile;
  ASSERT_TRUE(profile.isValid());
  // The secrets of the program's profile folder (XDG_DATA_HOME/velq) are kept under its service.
  KeychainSecureStore keychain(KeychainSecureStore::serviceForProfile(profile.filePath(QStringLiteral("velq"))));
  test::awaitTask(AppConfig::saveCredentials(keychain, {12345, "0123456789abcdef0123456789abcdef"}));

  constexpr int kCloses = 20;
  for (int run = 1; run <= kCloses; ++run) {
    const Ending ending = runUntilClosedOnThePhoneScreen(profile.path());
    ASSERT_TRUE(ending.reachedPhoneScreen) << "run " << run << " never showed the phone screen:\n"
                                           << ending.stderrText.toStdString();
    ASSERT_TRUE(ending.finished) << "run " << run << " did not end:\n" << ending.stderrText.toStdString();
    EXPECT_FALSE(ending.crashed) << "run " << run << " crashed:\n" << ending.stderrText.toStdString();
    EXPECT_EQ(ending.exitCode, 0) << "run " << run << ":\n" << ending.stderrText.toStdString();
    EXPECT_TRUE(ending.stderrText.contains("closing window \"NORVEL\"")) << ending.stderrText.toStdString();
    ASSERT_FALSE(binlogIn(profile.path()).isEmpty()) << "TDLib never opened its database in run " << run;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace norvel
