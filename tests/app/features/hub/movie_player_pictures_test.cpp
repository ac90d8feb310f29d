#include "app/features/hub/movie_player.h"
#include "app/state/stream/td_stream_server.h"
#include "app/widgets/platform_services.h"
#include "movie_stream_fixture.h"
#include "support/fake_video_player.h"
#include "support/screen_window.h"

#include <QAbstractAnimation>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;

// A still of a film: an evening sky over a skyline, 16:9.
QImage filmStill() {
  // The size equals the video size the fake player is opened with below, so the still fills the
  // 16:9 picture without distortion.
  QImage image(1280, 720, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 720);
  sky.setColorAt(0, QColor(0x1d, 0x2b, 0x53));
  sky.setColorAt(0.6, QColor(0xe0, 0x7a, 0x5f));
  sky.setColorAt(1, QColor(0xf2, 0xcc, 0x8f));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xfa, 0xe3, 0xb0));
  p.drawEllipse(QPointF(900, 420), 70, 70);
  p.setBrush(QColor(0x20, 0x1a, 0x2e));
  // i * 37 % 5 runs through 0, 2, 4, 1, 3, so the roofs stand at y = 600, 520, 440, 560, 480 and
  // then repeat. The 400 px height reaches past the lower edge, where the painter cuts it off.
  for (int i = 0; i < 16; ++i) p.drawRect(i * 80, 720 - 120 - (i * 37 % 5) * 40, 70, 400);
  return image;
}

// Ignores the player's requests to the system and reports portrait, so the pictures do not depend
// on the machine they are drawn on.
class NoPlatform final : public MoviePlatform {
 public:
  void preferOrientations(QWidget*, Orientations) override {}
  bool isLandscape(const QWidget*) const override { return false; }
  void setInterfaceMode(QWidget*, InterfaceMode) override {}
  void setWakeLock(bool) override {}
};

enum class Shown { Playing, Paused, Failed };

// The player in `shown`, drawn in every language, theme and width; each picture must show the
// state asked for.
TEST(MoviePlayerPictures, PlayingPausedAndFailed) {
  for (const Shown shown : {Shown::Playing, Shown::Paused, Shown::Failed}) {
    for (const PictureCase& c : pictureCases({380, 820}, {1200, 760})) {
      QTemporaryDir dir;
      MovieChannel channel;
      const QString path = dir.filePath(QStringLiteral("v.webm"));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // The content is not a video. The fake player does not decode it; its frame comes from
      // showFrame.
      f.write("placeholder");
      f.close();
      channel.posts[1] = {.fileId = 501, .path = path.toStdString()};
      channel.posts[2] = {.fileId = 502, .path = path.toStdString()};
      TdStreamServer server;
      // Plain pointers for steering the players; ownership goes to the caller of makeVideoPlayer.
      // The list and the server are declared before the window, so they outlive it.
      std::vector<FakeVideoPlayer*> players;
      ScreenWindowOptions options{.language = c.language, .dark = c.dark, .size = c.size};
      options.script = [&](stand_in::TdStandIn& td) { channel.install(td); };
      options.provide = [&](ScreenWindow&, std::vector<Override>& overrides) {
        overrides.push_back(streamServerProvider.overrideWithValue(&server));
        overrides.push_back(moviePlatformProvider.overrideWithValue(std::shared_ptr<MoviePlatform>(new NoPlatform)));
      };
      ScreenWindow w(std::move(options));
      w.scope->services().makeVideoPlayer = [&](const QString& p) {
        auto player = std::make_unique<FakeVideoPlayer>(p);
        players.push_back(player.get());
        return player;
      };
      MovieTitle title = movieTitleOf(channel, 2, QStringLiteral("Samarqand kechalari"));
      title.videos[0].name = QStringLiteral("Registonda uchrashuv");
      // The channel has posts 1 and 2 only, so message 404 leads to the error view.
      if (shown == Shown::Failed) title.videos[0].messageId = 404;
      auto* page = w.push(new MoviePlayerScreen(*w.container, title, 0));
      const char* what = "failed";
      if (shown != Shown::Failed) {
        ASSERT_FALSE(players.empty());
        players.back()->open(2'730'000, {1280, 720});
        w.settle();
        players.back()->showFrame(filmStill());
        // 754,000 ms is the 12:34 expected below.
        players.back()->move([](VideoPlayerState& s) { s.positionMs = 754'000; });
        // The player starts by itself once opened, so the playing state needs no call and one
        // toggle pauses it.
        if (shown == Shown::Paused) page->togglePlay();
        what = shown == Shown::Paused ? "paused" : "playing";
        ASSERT_NE(page->player(), nullptr);
        EXPECT_EQ(page->player()->state().playing, shown == Shown::Playing);
        EXPECT_EQ(page->positionText(), QStringLiteral("12:34"));
      } else {
        EXPECT_TRUE(page->errorView()->isVisibleTo(page));
      }
      // The overlay's fade.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            const auto animations = page->findChildren<QAbstractAnimation*>();
            return std::none_of(animations.begin(), animations.end(),
                                [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
          },
          5000))
          << "the overlay's fade never ended";
      const QImage shot =
          renderPng(w.window.get(), c.size, pictureName("movie_player", what, c.language, c.dark, c.size));
      // A 16:9 picture across the full width is width * 9 / 16 high, so its upper edge lies width
      // * 9 / 32 above the middle. In a 380 by 820 shot that is 410 - 106 - 4 = 300, a point 4 px
      // above the picture.
      ASSERT_FALSE(shot.isNull());
      // The page is black around the picture in both themes.
      const QColor corner = shot.pixelColor(shot.width() / 2, shot.height() / 2 - shot.width() * 9 / 32 - 4);
      if (c.size.width() < 500) {
        EXPECT_LT(corner.lightness(), 40) << what << " " << c.language;
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
