#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct VelqRun {
  int exitCode = -1;
  QString stderrText;
};

VelqRun runVelq(const QString& program, int autoCloseMs) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELQ_AUTOCLOSE_MS", QString::number(autoCloseMs));
  process.setProcessEnvironment(env);
  process.start(program, {});
  EXPECT_TRUE(process.waitForFinished(30000)) << "velq did not exit";
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardError())};
}

TEST(VelqSmoke, ShowsTheRootWindowAndExitsZeroWhenItCloses) {
  const VelqRun run = runVelq(VELQ_PATH, 300);
  EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
  EXPECT_TRUE(run.stderrText.contains("closing window \"NORVEL\"")) << run.stderrText.toStdString();
}

TEST(VelqSmoke, ExitsOneWithAMessageWhenTheModuleIsMissing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString lonely = dir.filePath("velq");
  ASSERT_TRUE(QFile::copy(VELQ_PATH, lonely));
  QFile::setPermissions(lonely, QFile::permissions(VELQ_PATH));

  const VelqRun run = runVelq(lonely, 300);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.stderrText.contains("cannot load the application module")) << run.stderrText.toStdString();
}

}  // namespace
