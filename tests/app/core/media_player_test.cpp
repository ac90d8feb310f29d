/*
 * Checks what happens when the media player's engine module cannot be used. The first test passes
 * lists of candidate paths to loadMediaModule and expects a null create with an error that tells
 * the kinds of failure apart. The second gives such a module to a MediaPlayer, whose errorString()
 * and failed signal must carry that same error.
 */
#include "app/core/media_player.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel {
namespace {

TEST(MediaPlayerTest, ModuleThatCannotBeUsedIsReportedWithItsReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notALibrary = dir.filePath(QStringLiteral("media_player_engine.so"));
  {
    // The inner scope closes the file, so its bytes are written out before the loader tries it.
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
  }
  // A library that loads but has no entry of the module.
  const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
  // Were this library absent, its case would test a missing file instead of one lacking the entry.
  ASSERT_TRUE(QFile::exists(qtCore)) << qtCore.toStdString();
  struct Case {
    QStringList paths;
    QString error;
  };
  // In the second case one path is missing and the other does not load: the file that exists
  // decides the error.
  const Case cases[] = {
      {{dir.filePath(QStringLiteral("gone.so"))}, QStringLiteral("the media player module is missing")},
      {{dir.filePath(QStringLiteral("gone.so")), notALibrary}, QStringLiteral("the media player module does not load")},
      {{qtCore}, QStringLiteral("the media player module is not usable")},
  };
  for (const Case& one : cases) {
    const MediaModule module = loadMediaModule(one.paths);
    EXPECT_EQ(module.create, nullptr) << one.paths.join(u' ').toStdString();
    EXPECT_EQ(module.error, one.error);
  }
}

TEST(MediaPlayerTest, WithoutTheModuleASourceFailsWithTheModulesReason) {
  const MediaModule missing{nullptr, QStringLiteral("the media player module is missing")};
  for (MediaPlayer::Kind kind : {MediaPlayer::Kind::Audio, MediaPlayer::Kind::Video}) {
    MediaPlayer player(kind, missing);
    EXPECT_EQ(player.status(), MediaPlayer::Status::NoMedia);
    EXPECT_FALSE(player.hasError());
    QSignalSpy failed(&player, &MediaPlayer::failed);
    QSignalSpy status(&player, &MediaPlayer::statusChanged);
    const QUrl source = QUrl::fromLocalFile(QStringLiteral("/tmp/clip.webm"));
    player.setSource(source);
    player.play();
    // At once for the one who asks, and then reported at the next turn like a file that does not
    // play.
    EXPECT_EQ(player.source(), source);
    EXPECT_TRUE(player.hasError());
    EXPECT_EQ(player.status(), MediaPlayer::Status::Invalid);
    EXPECT_EQ(player.state(), MediaPlayer::State::Stopped);
    EXPECT_EQ(player.errorString(), missing.error);
    // wait() counts only signals emitted after it starts, so a statusChanged sent from inside
    // setSource or play would time out here.
    ASSERT_TRUE(status.wait(5000));
    // One failure in all: play() after the failed setSource must not add a second.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.front().front().toString(), missing.error);
    EXPECT_EQ(status.front().front().value<MediaPlayer::Status>(), MediaPlayer::Status::Invalid);
    // Letting go of the source ends the error.
    player.setSource(QUrl());
    // Checked without running the event loop, so the error has to be cleared within setSource
    // itself.
    EXPECT_FALSE(player.hasError());
    EXPECT_EQ(player.status(), MediaPlayer::Status::NoMedia);
  }
}

}  // namespace
}  // namespace norvel
