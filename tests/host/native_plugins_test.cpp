/*
 * Checks the order in which an engine is asked for the plugins' registrars, and the behaviour of
 * the storage, gallery and link plugins. Storage answers by signal, so its test matches answers to
 * the numbers its requests returned. The gallery tests share a fixture that keeps the source
 * picture and both target folders in one temporary directory; an empty path from the saver means
 * nothing was saved. Unsuitable album names are refused, whereas unsuitable file names are
 * rewritten.
 */
#include "host/native_plugins.h"

#include "engine/embedding.h"
#include "engine/engine_testing.h"
#include "host/plugins/platform_plugins.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The comparison is exact, so adding, removing or moving a plugin means changing this list too.
// Plugins without a register function are listed as well, because their registrars are still asked
// for.
const std::vector<std::string> kOrder{"emoji_picker",    "file_selector", "firebase_core", "secure_storage",
                                      "webrtc",          "gallery_saver", "geolocation",   "audio_recorder",
                                      "crash_reporting", "share",         "url_launcher",  "picture_in_picture"};

TEST(NativePlugins, RegistrarsAreAskedForInTheFixedOrder) {
  velq::engine::EngineProject project;
  project.appModulePath = QStringLiteral("data/app.so");
  velq::engine::Engine* engine = velq::engine::createEngine(project);
  ASSERT_NE(engine, nullptr);
  velq::host::registerNativePlugins(engine);
  // Non-fatal checks from here on let the run reach destroyEngine; a failing ASSERT would return
  // early and leave the engine alive.
  EXPECT_EQ(velq::engine::requestedRegistrars(engine), kOrder);

  // The push SDK's core and the crash reporter publish nothing on this platform.
  std::vector<std::string> silent;
  for (const auto& plugin : velq::host::nativePlugins()) {
    if (plugin.registerWith == nullptr) silent.emplace_back(plugin.name);
  }
  EXPECT_EQ(silent, (std::vector<std::string>{"firebase_core", "crash_reporting"}));
  velq::engine::destroyEngine(engine);
}

// Against the session's real secret store, which the test command unlocks.
TEST(SecureStorage, AnswersEachRequestOnceByItsNumber) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session bus";
  velq::host::SecureStoragePlugin storage;
  QSignalSpy answers(&storage, &velq::host::SecureStoragePlugin::answered);
  // A fresh key for each run keeps the test clear of entries already in the real store.
  const QString key = QStringLiteral("velq.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  struct Answer {
    int request;
    bool ok;
    bool found;
    QString value;
  };
  // QSignalSpy::wait() counts only a signal that arrives while it waits, so the plugin must answer
  // from the event loop after the request has returned. Taking each answer off the list lets the
  // final check notice extras.
  auto next = [&](int request) {
    EXPECT_TRUE(answers.wait(10000)) << "request " << request << " was not answered";
    const QList<QVariant> got = answers.takeFirst();
    return Answer{got[0].toInt(), got[1].toBool(), got[2].toBool(), got[3].toString()};
  };

  const int missing = storage.read(key);
  Answer a = next(missing);
  EXPECT_EQ(a.request, missing);
  EXPECT_TRUE(a.ok);
  EXPECT_FALSE(a.found);

  const int written = storage.write(key, QStringLiteral("s3cr3t \u00FC"));
  EXPECT_NE(written, missing);
  a = next(written);
  EXPECT_EQ(a.request, written);
  EXPECT_TRUE(a.ok);

  a = next(storage.read(key));
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.value, QStringLiteral("s3cr3t \u00FC"));

  EXPECT_TRUE(next(storage.remove(key)).ok);
  EXPECT_FALSE(next(storage.read(key)).found);
  EXPECT_TRUE(next(storage.remove(key)).ok) << "removing a missing key succeeds";
  EXPECT_TRUE(answers.isEmpty());
}

// A picture in a scratch folder and a saver whose pictures and videos folders lie beside it.
class GallerySaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    source_ = dir_.filePath("photo.jpg");
    QFile file(source_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    saver_.setFolders(dir_.filePath("Pictures"), dir_.filePath("Videos"));
  }

  QTemporaryDir dir_;
  QString source_;
  velq::host::GallerySaverPlugin saver_;
};

// The second copy takes " (1)" before the extension. The video copy needs no number because its
// folder is separate.
TEST_F(GallerySaverTest, CopiesIntoTheAlbumWithoutOverwriting) {
  EXPECT_EQ(saver_.saveImage(source_, "NORVEL"), dir_.filePath("Pictures/NORVEL/photo.jpg"));
  EXPECT_EQ(saver_.saveImage(source_, "NORVEL"), dir_.filePath("Pictures/NORVEL/photo (1).jpg"));
  EXPECT_EQ(saver_.saveVideo(source_, "NORVEL"), dir_.filePath("Videos/NORVEL/photo.jpg"));
  EXPECT_EQ(saver_.saveImage(dir_.filePath("missing.jpg"), "NORVEL"), QString());
}

TEST_F(GallerySaverTest, AnAlbumIsOneFolderName) {
  for (const char* album : {"", ".", "..", "../outside", "a/b", "a\\b"}) {
    EXPECT_EQ(saver_.saveImage(source_, album), QString()) << album;
  }
  // Joined onto the pictures folder, "../outside" would land beside it, directly in the scratch
  // directory.
  EXPECT_FALSE(QDir(dir_.path()).exists("outside"));
}

TEST(GalleryFileName, ANameFromOutsideNeverPicksThePath) {
  struct Case {
    const char* given;
    const char* saved;
  };
  // For "../../.bashrc" the part after the last separator is ".bashrc", and dropping the leading
  // dot gives "bashrc"; a name with nothing left becomes "file". Each of the seven forbidden
  // characters in the "what" case turns into one underscore, while the newline and tab vanish.
  // Windows device names gain an underscore in front, with or without an extension.
  const Case cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"../../.bashrc", "bashrc"},
      {"..\\..\\Windows\\evil.jpg", "evil.jpg"},
      {"/etc/passwd", "passwd"},
      {"..", "file"},
      {".", "file"},
      {"...", "file"},
      {"", "file"},
      {".hidden.png", "hidden.png"},
      {"  spaced.png  ", "spaced.png"},
      {"trailing.png...", "trailing.png"},
      {"a\nb\tc.jpg", "abc.jpg"},
      {"photo\u202Egpj.exe", "photogpj.exe"},  // a direction override hiding the real extension
      {"what?<>:*|\".jpg", "what_______.jpg"},
      {"CON.jpg", "_CON.jpg"},
      {"lpt1", "_lpt1"},
      {"-rf.jpg", "-rf.jpg"},  // harmless as a path, kept
      {"rasm.jpg", "rasm.jpg"},
  };
  for (const Case& c : cases) {
    const QString saved = velq::host::galleryFileName(QString::fromUtf8(c.given));
    EXPECT_EQ(saved, QString::fromUtf8(c.saved)) << c.given;
    EXPECT_FALSE(saved.contains('/') || saved.contains('\\')) << c.given;
  }
  // A long name is cut to 200 bytes and keeps its extension, without splitting a character.
  const QString longName = QString(150, QChar(0x0416)) + QStringLiteral(".jpeg");
  // 150 letters of two bytes and ".jpeg" make 305 bytes. The most that fits is 97 letters and the
  // extension, 194 + 5 = 199.
  const QString cut = velq::host::galleryFileName(longName);
  EXPECT_LE(cut.toUtf8().size(), 200);
  EXPECT_TRUE(cut.endsWith(".jpeg"));
  // A letter cut in half and decoded again would become U+FFFD, three bytes, and make the total
  // even.
  EXPECT_EQ(cut.toUtf8().size() % 2, 1) << "whole two-byte letters and the five-byte extension";
}

TEST_F(GallerySaverTest, AHostileSourceNameLandsInsideTheAlbumOwnerOnly) {
  const QString hostile = dir_.filePath("..jpg");
  QFile::copy(source_, hostile);
  const QString copy = saver_.saveImage(hostile, "NORVEL");
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(QFileInfo(copy).absolutePath(), dir_.filePath("Pictures/NORVEL"));
  EXPECT_EQ(QFileInfo(copy).fileName(), "jpg");
  // The folder check below adds the execute bits to this mask, since on a folder they allow
  // entering it.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(copy) & others, QFile::Permissions());
  EXPECT_EQ(QFile::permissions(dir_.filePath("Pictures/NORVEL")) & (others | QFile::ExeGroup | QFile::ExeOther),
            QFile::Permissions());
}

TEST_F(GallerySaverTest, AccessNeedsFoldersThatCanBeMade) {
  EXPECT_TRUE(saver_.hasAccess()) << "missing folders below a writable one are made when saving";
  // One unusable folder is enough to lose access, even though the videos folder could still be
  // made.
  saver_.setFolders(source_ + "/Pictures", dir_.filePath("Videos"));  // below a plain file
  EXPECT_FALSE(saver_.hasAccess());
  EXPECT_FALSE(saver_.requestAccess());
}

// A mailto link has no host and still passes; "example.org" fails for lack of a scheme, and the
// space makes the fourth link malformed.
TEST(UrlLauncher, LaunchesOnlyWellFormedLinksWithAScheme) {
  velq::host::UrlLauncherPlugin launcher;
  EXPECT_TRUE(launcher.canLaunch("https://example.org/a?b=c"));
  EXPECT_TRUE(launcher.canLaunch("mailto:someone@example.org"));
  EXPECT_FALSE(launcher.canLaunch("example.org"));
  EXPECT_FALSE(launcher.canLaunch("http://exa mple.org"));
  EXPECT_FALSE(launcher.canLaunch(""));
}

}  // namespace
