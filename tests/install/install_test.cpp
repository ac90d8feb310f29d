// The installed program, made from this build folder as a user gets it: `cmake --install`
// into a scratch prefix and `cpack -G DEB`. The program is started from the prefix with only
// the variables a desktop session has (no TDJSON_PATH, no library path), inside the network
// namespace and with the keychain of the test services (see CMakeLists).

#include "app/core/application_id.h"
#include "app/core/keychain_secure_store.h"
#include "app/state/network_credentials.h"
#include "support/await_task.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace norvel {
namespace {

struct Finished {
  int exitCode = -1;
  QString output;
};

// Runs `program` to its end (merged output), or fails the test after `ms`.
Finished runTool(const QString& program, const QStringList& arguments, int ms = 60000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(ms)) {
    process.kill();
    process.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " did not finish";
  }
  const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return {code, QString::fromUtf8(process.readAll())};
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The RUNPATH entry of an ELF file, as readelf shows it ("" when it has none).
QString runPath(const QString& file) {
  const Finished dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
  static const QRegularExpression entry(
      QStringLiteral("\\((?:RUNPATH|RPATH)\\)\\s+Library r\\w*path: \\[([^\\]]*)\\]"));
  const auto match = entry.match(dynamic.output);
  return match.hasMatch() ? match.captured(1) : QString();
}

// The libraries `file` names as needed (its NEEDED entries).
QStringList neededLibraries(const QString& file) {
  const Finished dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
  static const QRegularExpression entry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]*)\\]"));
  QStringList names;
  for (auto it = entry.globalMatch(dynamic.output); it.hasNext();) names.append(it.next().captured(1));
  return names;
}

// One `cmake --install` of the build folder for every test of the suite.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new QTemporaryDir;
    const Finished install =
        runTool(QStringLiteral(CMAKE_PATH),
                {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"), prefix_->path()});
    installLog_ = new QString(install.output);
    installed_ = install.exitCode == 0;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    delete installLog_;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << installLog_->toStdString(); }

  static QString at(const QString& relative) { return prefix_->filePath(relative); }

  static QTemporaryDir* prefix_;
  static QString* installLog_;
  static bool installed_;
};
QTemporaryDir* Installed::prefix_ = nullptr;
QString* Installed::installLog_ = nullptr;
bool Installed::installed_ = false;

TEST_F(Installed, ThePrefixHoldsTheProgramWithRunPathsRelativeToItself) {
  const std::filesystem::path command = at(QStringLiteral("bin/velq")).toStdString();
  ASSERT_TRUE(std::filesystem::is_symlink(command));
  // Relative, so the prefix can move.
  EXPECT_EQ(std::filesystem::read_symlink(command), std::filesystem::path("../lib/norvel/velq"));
  struct Case {
    const char* file;
    const char* runPath;
  };
  const Case cases[] = {
      {"lib/norvel/velq", "$ORIGIN"},
      {"lib/norvel/data/app.so", "$ORIGIN/.."},
      {"lib/norvel/libvelq_engine.so", ""},
      {"lib/norvel/data/webapp_engine.so", ""},
      {"lib/norvel/data/stat_chart_engine.so", ""},
      {"lib/norvel/data/media_player_engine.so", ""},
      {"lib/norvel/data/call_media_engine.so", ""},
      {"lib/norvel/libtdjson.so", ""},
  };
  for (const Case& one : cases) {
    const QString file = at(QString::fromUtf8(one.file));
    ASSERT_TRUE(QFileInfo::exists(file)) << one.file;
    EXPECT_EQ(runPath(file), QString::fromUtf8(one.runPath)) << one.file;
  }
  // GStreamer comes with the call media module, loaded by the first call or recording: the
  // application module, which every start loads, needs none of it.
  const QStringList app = neededLibraries(at(QStringLiteral("lib/norvel/data/app.so")));
  ASSERT_FALSE(app.isEmpty());
  EXPECT_TRUE(app.filter(QStringLiteral("libgst")).isEmpty()) << app.join(u' ').toStdString();
  // libpsl is opened by name when the first link is judged; the package depends on it all the same.
  EXPECT_TRUE(app.filter(QStringLiteral("libpsl")).isEmpty()) << app.join(u' ').toStdString();
  const QStringList calls = neededLibraries(at(QStringLiteral("lib/norvel/data/call_media_engine.so")));
  EXPECT_TRUE(calls.contains(QStringLiteral("libgstwebrtc-1.0.so.0"))) << calls.join(u' ').toStdString();
}

TEST_F(Installed, TheDesktopFilesCarryTheOneApplicationIdAndPassTheirValidators) {
  const QString id = QString::fromUtf8(kApplicationId);
  // The build names the files; the program gives the same id to Qt (host/main.cpp).
  ASSERT_EQ(id, QStringLiteral(INSTALLED_APPLICATION_ID));
  const QString entry = at(QStringLiteral("share/applications/") + id + QStringLiteral(".desktop"));
  const QString metainfo = at(QStringLiteral("share/metainfo/") + id + QStringLiteral(".metainfo.xml"));
  const QString entryText = readText(entry);
  EXPECT_TRUE(entryText.contains(QStringLiteral("\nIcon=") + id + QLatin1Char('\n'))) << entryText.toStdString();
  EXPECT_TRUE(entryText.contains(QStringLiteral("\nMimeType=x-scheme-handler/tg;\n"))) << entryText.toStdString();
  EXPECT_TRUE(entryText.contains(QStringLiteral("\nExec=velq %u\n"))) << entryText.toStdString();
  const QString metainfoText = readText(metainfo);
  EXPECT_TRUE(metainfoText.contains(QStringLiteral("<id>") + id + QStringLiteral("</id>")));
  EXPECT_TRUE(metainfoText.contains(QStringLiteral("<launchable type=\"desktop-id\">") + id +
                                    QStringLiteral(".desktop</launchable>")));
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString png = at(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + id + QStringLiteral(".png"));
    const QImage image(png);
    ASSERT_FALSE(image.isNull()) << png.toStdString();
    EXPECT_EQ(image.size(), QSize(size, size)) << png.toStdString();
    // The logo's rounded square leaves the corners clear and fills the middle.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << png.toStdString();
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << png.toStdString();
  }
  EXPECT_TRUE(
      QFileInfo::exists(at(QStringLiteral("share/icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"))));

  const Finished desktop = runTool(QStringLiteral("desktop-file-validate"), {entry});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString();
  EXPECT_TRUE(desktop.output.trimmed().isEmpty()) << desktop.output.toStdString();
  // What a software centre shows: no warning, not even a pedantic one (the network's checks of
  // the screenshots' addresses left out, offline).
  const Finished appstream = runTool(
      QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), metainfo});
  EXPECT_TRUE(appstream.output.contains(QStringLiteral("Validation was successful.")))
      << appstream.output.toStdString();
  EXPECT_TRUE(metainfoText.contains(QStringLiteral("<screenshot type=\"default\">"))) << metainfoText.toStdString();
  EXPECT_EQ(appstream.exitCode, 0) << appstream.output.toStdString();

  // The install told its prefix's desktop database that the entry opens tg: links.
  const QString cache = readText(at(QStringLiteral("share/applications/mimeinfo.cache")));
  static const QRegularExpression handlers(QStringLiteral("^x-scheme-handler/tg=(.*)$"),
                                           QRegularExpression::MultilineOption);
  const QStringList tg = handlers.match(cache).captured(1).split(u';', Qt::SkipEmptyParts);
  EXPECT_TRUE(tg.contains(id + QStringLiteral(".desktop"))) << cache.toStdString();
  // The former id's entry opens the same program, hidden from menus, for a default that names it.
  EXPECT_TRUE(tg.contains(QStringLiteral("norvel.desktop"))) << cache.toStdString();
  const QString former = readText(at(QStringLiteral("share/applications/norvel.desktop")));
  EXPECT_TRUE(former.contains(QStringLiteral("\nNoDisplay=true\n"))) << former.toStdString();
  EXPECT_TRUE(former.contains(QStringLiteral("\nExec=velq %u\n"))) << former.toStdString();
}

// A run of the installed program on `profile` with the variables of a desktop session only.
class InstalledRun {
 public:
  InstalledRun(const QString& program, const QString& profile) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), profile + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile + QStringLiteral("/run"));
    // The session bus, where the keychain is; no display: the offscreen platform.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELQ_STARTUP_TRACE"), QStringLiteral("yes"));
    env.insert(QStringLiteral("VELQ_CLOSE_ON_INPUT"), QStringLiteral("yes"));
    // A sanitized build's runtime options (its suppressions) belong to the build, not to the
    // session: its program needs them here as in every other test.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (qEnvironmentVariableIsSet(name)) env.insert(QString::fromUtf8(name), qEnvironmentVariable(name));
    }
    for (const char* folder : {"/home", "/data", "/config", "/cache", "/run"})
      QDir().mkpath(profile + QString::fromUtf8(folder));
    QFile::setPermissions(profile + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process_.setProcessEnvironment(env);
    process_.setReadChannel(QProcess::StandardError);
    process_.start(program, {});
  }
  ~InstalledRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Waits until the trace reports `step` (true), or the program ends or a minute passes.
  bool reaches(const QByteArray& step) {
    const QByteArray mark = "velq: startup " + step + ' ';
    QDeadlineTimer deadline(60000);
    while (!written_.contains(mark)) {
      if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
      written_ += process_.readAllStandardError();
    }
    return true;
  }
  // The files the process has mapped.
  QString maps() const { return readText(QStringLiteral("/proc/%1/maps").arg(process_.processId())); }
  // Closes the window as a user would and answers the exit code (-1: it did not end normally).
  int close() {
    process_.write("close\n");
    const bool ended = process_.waitForFinished(60000);
    written_ += process_.readAllStandardError();
    return ended && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  std::string log() const { return written_.toStdString(); }

 private:
  QProcess process_;
  QByteArray written_;
};

TEST_F(Installed, StartsWithoutAnyVariableOnTheCredentialsScreenAndOpensTdlibFromBesideItself) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "needs the test services";
  QTemporaryDir profile;
  ASSERT_TRUE(profile.isValid());
  const QString program = at(QStringLiteral("bin/velq"));
  {
    InstalledRun first(program, profile.path());
    ASSERT_TRUE(first.reaches("credentials-screen")) << first.log();
    EXPECT_EQ(first.close(), 0) << first.log();
  }
  // With the network's credentials stored the account starts: TDLib is the prefix's own.
  // The secrets of the program's profile folder (XDG_DATA_HOME/velq) are kept under its service.
  KeychainSecureStore keychain(KeychainSecureStore::serviceForProfile(profile.filePath(QStringLiteral("data/velq"))));
  test::awaitTask(AppConfig::saveCredentials(keychain, {12345, "0123456789abcdef0123456789abcdef"}));
  InstalledRun second(program, profile.path());
  ASSERT_TRUE(second.reaches("phone-screen")) << second.log();
  const QString tdlib = QFileInfo(at(QStringLiteral("lib/norvel/libtdjson.so"))).canonicalFilePath();
  EXPECT_TRUE(second.maps().contains(tdlib)) << "TDLib is not " << tdlib.toStdString();
  EXPECT_EQ(second.close(), 0) << second.log();
  // The profile folder is the program's own name, as before the install.
  EXPECT_TRUE(QFileInfo(profile.filePath(QStringLiteral("data/velq/preferences.json"))).isFile());
}

TEST(Package, HoldsTheInstalledFilesAndDeclaresWhatTheProgramLinks) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  // Packed as it ships but for the compression of the package and of the debug files' archive,
  // which nothing here depends on: fast ones, where the shipped levels would take most of the
  // test's time.
  const Finished pack = runTool(QStringLiteral(CPACK_PATH),
                                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                 QStringLiteral(BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path(),
                                 QStringLiteral("-D"), QStringLiteral("CPACK_DEBIAN_COMPRESSION_TYPE=zstd"),
                                 QStringLiteral("-D"), QStringLiteral("NORVEL_DEBUG_ARCHIVE_LEVEL=1")},
                                PACK_LIMIT_MS);
  ASSERT_EQ(pack.exitCode, 0) << pack.output.toStdString();
  const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << pack.output.toStdString();
  const QString deb = out.filePath(debs.front());

  const QString files = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}).output;
  const QString id = QString::fromUtf8(kApplicationId);
  QStringList expected = {QStringLiteral("./usr/bin/velq -> ../lib/norvel/velq"),
                          QStringLiteral("./usr/lib/norvel/velq"),
                          QStringLiteral("./usr/lib/norvel/libvelq_engine.so"),
                          QStringLiteral("./usr/lib/norvel/libtdjson.so"),
                          QStringLiteral("./usr/lib/norvel/data/app.so"),
                          QStringLiteral("./usr/lib/norvel/data/webapp_engine.so"),
                          QStringLiteral("./usr/lib/norvel/data/stat_chart_engine.so"),
                          QStringLiteral("./usr/lib/norvel/data/media_player_engine.so"),
                          QStringLiteral("./usr/lib/norvel/data/call_media_engine.so"),
                          "./usr/share/applications/" + id + ".desktop",
                          "./usr/share/metainfo/" + id + ".metainfo.xml",
                          "./usr/share/icons/hicolor/scalable/apps/" + id + ".svg"};
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    expected.append(QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/").arg(size) + id + QStringLiteral(".png"));
  }
  for (const QString& path : expected) {
    EXPECT_TRUE(files.contains(QLatin1Char(' ') + path + QLatin1Char('\n'))) << path.toStdString() << " missing:\n"
                                                                             << files.toStdString();
  }
  // Everything under /usr; the desktop database's cache belongs to the system, not the package.
  static const QRegularExpression outsideUsr(QStringLiteral(" \\./(?!usr/|\n)"));
  EXPECT_FALSE(outsideUsr.match(files).hasMatch()) << files.toStdString();
  EXPECT_FALSE(files.contains(QStringLiteral("mimeinfo.cache"))) << files.toStdString();

  // The packages of the libraries the program's files link, as dpkg-shlibdeps found them, and
  // what it loads by name at run time; nothing for our own library or TDLib, which it brings.
  const QString depends =
      runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}).output;
  for (const char* package : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6",
                              "libqt6multimedia6", "libqt6webenginewidgets6", "libqt6keychain1", "libgstreamer1.0-0",
                              "libsimdjson14", "libqrencode4", "librlottie0-1", "libpsl5", "libssl3", "libicu72",
                              "qt6-image-formats-plugins", "gstreamer1.0-plugins-bad", "gstreamer1.0-nice"}) {
    static const QRegularExpression separator(QStringLiteral("[,|]"));
    bool found = false;
    for (const QString& one : depends.split(separator)) {
      if (one.trimmed().section(QLatin1Char(' '), 0, 0) == QString::fromUtf8(package)) found = true;
    }
    EXPECT_TRUE(found) << package << " not in Depends: " << depends.toStdString();
  }
  EXPECT_FALSE(depends.contains(QStringLiteral("tdjson"))) << depends.toStdString();
  EXPECT_FALSE(depends.contains(QStringLiteral("velq"))) << depends.toStdString();

  // Its postinst registers the entry's tg: handler with the desktop database.
  const Finished postinst =
      runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb, QStringLiteral("postinst")});
  EXPECT_EQ(postinst.exitCode, 0) << postinst.output.toStdString();
  EXPECT_TRUE(postinst.output.contains(QStringLiteral("update-desktop-database -q /usr/share/applications")))
      << postinst.output.toStdString();
}

}  // namespace
}  // namespace norvel
