// The libraries the real program has loaded once its first screen is shown: no GL driver (the
// vendor libraries behind the GL dispatchers QtGui links, the mesa drivers and the LLVM they
// run on: some 50 MB resident with a software renderer). Only a bot's mini-app needs GL, and
// the driver is loaded when one opens. Nor libpsl, which the first link judged opens. On an X
// display of its own (Xvfb; the offscreen platform loads no driver either way), with the test
// services (see CMakeLists).

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An X server of the test's own, ended with the object.
class OwnDisplay {
 public:
  OwnDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    // The server writes its display's number once it takes connections.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x800x24")});
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < 20000 && server_.state() != QProcess::NotRunning) {
      server_.waitForReadyRead(50);
      number += server_.readAllStandardOutput();
    }
    if (number.contains('\n')) name_ = u':' + QString::fromLatin1(number.trimmed());
  }
  ~OwnDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":N", or empty when there is no server.
  const QString& name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

TEST(VelqLibraries, TheFirstScreenLoadsNoLibraryLeftToItsFirstUse) {
  const OwnDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << "no Xvfb to show the program on";
  QTemporaryDir data, runtime;
  ASSERT_TRUE(data.isValid() && runtime.isValid());
  QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display.name());
  env.insert("XDG_DATA_HOME", data.path());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("VELQ_STARTUP_TRACE", "yes");
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VELQ_PATH), {});
  ASSERT_TRUE(process.waitForStarted(10000));
  QByteArray seen;
  QElapsedTimer timer;
  timer.start();
  // Once the secure store is read, the first screen is shown: a new profile's credentials
  // screen is shown first and the store read after it; another profile's store is read behind
  // the splash.
  const auto storeRead = [&seen] {
    return seen.contains("startup keychain-read-done") || seen.contains("startup keychain-check-done");
  };
  while (!storeRead() && timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(50);
    seen += process.readAllStandardError();
  }
  QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
  const bool read = process.state() == QProcess::Running && maps.open(QIODevice::ReadOnly);
  const QString loaded = read ? QString::fromUtf8(maps.readAll()) : QString();
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  ASSERT_TRUE(storeRead()) << seen.toStdString();
  ASSERT_TRUE(read) << "the program ended before its maps were read";
  // What the start leaves to the first use: the GL drivers (a mini-app) and libpsl with the IDN
  // libraries it pulls in (the first link judged).
  struct Later {
    const char* what;
    const char* pattern;
  };
  const Later later[] = {
      {"GL driver",
       "/(libGLX_[^/\\s]+|libEGL_[^/\\s]+|libglapi[^/\\s]*|libgallium[^/\\s]*|libLLVM[^/\\s]*|[^/\\s]*_dri\\.so)$"},
      {"public suffix rules", "/(libpsl\\.so[^/\\s]*)$"},
  };
  for (const Later& one : later) {
    const QRegularExpression library(QString::fromLatin1(one.pattern), QRegularExpression::MultilineOption);
    ASSERT_TRUE(library.isValid()) << one.what;
    const QRegularExpressionMatch found = library.match(loaded);
    EXPECT_FALSE(found.hasMatch()) << one.what << ": loaded " << found.captured(1).toStdString();
  }
}

}  // namespace
