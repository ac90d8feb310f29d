#include "engine/embedding.h"
#include "engine/engine_testing.h"
#include "host/native_plugins.h"
#include "host/plugins/platform_plugins.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kOrder{"emoji_picker",   "file_selector", "firebase_core", "secure_storage",
                                      "webrtc",         "gallery_saver", "geolocation",   "audio_recorder",
                                      "crash_reporting", "share",        "url_launcher"};

TEST(NativePlugins, RegistrarsAreAskedForInTheFixedOrder) {
  velq::engine::EngineProject project;
  project.appModulePath = QStringLiteral("data/app.so");
  velq::engine::Engine* engine = velq::engine::createEngine(project);
  ASSERT_NE(engine, nullptr);
  velq::host::registerNativePlugins(engine);
  EXPECT_EQ(velq::engine::requestedRegistrars(engine), kOrder);

  // The push SDK's core and the crash reporter publish nothing on this platform.
  std::vector<std::string> silent;
  for (const auto& plugin : velq::host::nativePlugins()) {
    if (plugin.registerWith == nullptr) silent.emplace_back(plugin.name);
  }
  EXPECT_EQ(silent, (std::vector<std::string>{"firebase_core", "crash_reporting"}));
  velq::engine::destroyEngine(engine);
}

TEST(GallerySaver, CopiesIntoTheAlbumWithoutOverwriting) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath("photo.jpg");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("jpeg");
  file.close();

  velq::host::GallerySaverPlugin saver;
  saver.setFolders(dir.filePath("Pictures"), dir.filePath("Videos"));
  EXPECT_EQ(saver.saveImage(source, "NORVEL"), dir.filePath("Pictures/NORVEL/photo.jpg"));
  EXPECT_EQ(saver.saveImage(source, "NORVEL"), dir.filePath("Pictures/NORVEL/photo (1).jpg"));
  EXPECT_EQ(saver.saveVideo(source, "NORVEL"), dir.filePath("Videos/NORVEL/photo.jpg"));
  EXPECT_EQ(saver.saveImage(dir.filePath("missing.jpg"), "NORVEL"), QString());
}

TEST(GallerySaver, AnAlbumIsOneFolderName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath("photo.jpg");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  velq::host::GallerySaverPlugin saver;
  saver.setFolders(dir.filePath("Pictures"), dir.filePath("Videos"));
  for (const char* album : {"", ".", "..", "../outside", "a/b", "a\\b"}) {
    EXPECT_EQ(saver.saveImage(source, album), QString()) << album;
  }
  EXPECT_FALSE(QDir(dir.path()).exists("outside"));
}

TEST(UrlLauncher, LaunchesOnlyWellFormedLinksWithAScheme) {
  velq::host::UrlLauncherPlugin launcher;
  EXPECT_TRUE(launcher.canLaunch("https://example.org/a?b=c"));
  EXPECT_TRUE(launcher.canLaunch("mailto:someone@example.org"));
  EXPECT_FALSE(launcher.canLaunch("example.org"));
  EXPECT_FALSE(launcher.canLaunch("http://exa mple.org"));
  EXPECT_FALSE(launcher.canLaunch(""));
}

}  // namespace
