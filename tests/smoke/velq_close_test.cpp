// The real program with the real TDLib, closed by its window on the phone screen again and
// again in one profile. Each test runs inside its own network namespace and its own session
// bus with a fresh unlocked keyring (see CMakeLists), so the credentials stored here reach
// only this program.

#include "app/core/keychain_secure_store.h"
#include "app/state/network_credentials.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace norvel {
namespace {

struct Ending {
  bool finished = false;
  bool crashed = false;
  int exitCode = -1;
  QString stderrText;
};

Ending runUntilClosed(const QString& profile, int closeAfterMs) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", profile);
  env.insert("VELQ_AUTOCLOSE_MS", QString::number(closeAfterMs));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VELQ_PATH), {});
  Ending ending;
  ending.finished = process.waitForFinished(60000);
  if (!ending.finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  ending.crashed = process.exitStatus() != QProcess::NormalExit;
  ending.exitCode = process.exitCode();
  ending.stderrText = QString::fromUtf8(process.readAllStandardError());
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
  KeychainSecureStore keychain;
  test::awaitTask(AppConfig::saveCredentials(keychain, {12345, "0123456789abcdef0123456789abcdef"}));
  QTemporaryDir profile;
  ASSERT_TRUE(profile.isValid());

  constexpr int kCloses = 20;
  for (int run = 1; run <= kCloses; ++run) {
    // Long enough for TDLib to open its database and ask for the phone number.
    const Ending ending = runUntilClosed(profile.path(), 2500);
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
