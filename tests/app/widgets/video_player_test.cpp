/*
 * Tests video playing at two levels: the slot that lets one view at a time hold a live player,
 * with fake players that open or refuse when told, and the Qt Multimedia player on a real clip.
 * The slot is one instance for the whole process, so SlotFixture empties it after each test; views
 * claim it through Owner, whose callbacks count what the slot reports. The real-player tests share
 * one clip made once for the suite and are skipped where it cannot be made. Openings, failures and
 * frames arrive through the event loop, so tests spin events before reading them.
 */
#include "app/widgets/video_player.h"

#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "support/await_task.h"
#include "support/fake_video_player.h"
#include "widget_fixture.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Runs what deleteLater left for the end of the turn (the test's own loop never gets there).
void flushDeletes() {
  // The first turn runs queued work, which may itself call deleteLater; the next call then
  // delivers the pending deletions, a null receiver meaning those of every object.
  spinEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- the live slot, against fake players ---------------------------------------------------

// An owner of the slot as a message preview or a gallery page is one: it shows its poster
// until the slot hands it a ready player, and again when it loses it.
struct Owner {
  // Owned here so that a test can destroy the view in the middle of a claim and still read the
  // counters. The view has a Qt parent too, so an Owner must be declared after the fixture and go
  // first, or the view would be deleted twice.
  std::unique_ptr<QWidget> view;
  bool live = false;
  int readies = 0, losses = 0, failures = 0;
  QString error;

  explicit Owner(QWidget* parent) : view(std::make_unique<QWidget>(parent)) { view->show(); }

  // Gives the new player, still to be opened, or null when the slot refuses. The callbacks hold
  // this, so an Owner must stay in place while it has a claim.
  LocalVideoPlayer* claim(const QString& path, LivePlayerSlot::Priority priority = LivePlayerSlot::Priority::Preview) {
    // The callbacks may only ever run while the owner's view lives.
    QWidget* self = view.get();
    // Compares the view at the time of the claim with the present one: after view.reset() the
    // present one is null, so a late callback fails the test.
    auto alive = [self, this] { EXPECT_TRUE(view.get() == self && self != nullptr); };
    return LivePlayerSlot::instance().claim(view.get(), {.path = path,
                                                         .priority = priority,
                                                         .ready =
                                                             [this, alive](LocalVideoPlayer&) {
                                                               alive();
                                                               live = true;
                                                               ++readies;
                                                             },
                                                         .failed =
                                                             [this, alive](const QString& e) {
                                                               alive();
                                                               live = false;
                                                               error = e;
                                                               ++failures;
                                                             },
                                                         .lost =
                                                             [this, alive] {
                                                               alive();
                                                               live = false;
                                                               ++losses;
                                                             }});
  }
};

struct SlotFixture {
  TestWindow w;
  FakeVideoPlayers players;
  SlotFixture() { w.scope->services().makeVideoPlayer = players.factory(); }
  ~SlotFixture() {
    // An owner left here would still hold the slot in the next test. A destructor's body runs
    // before the members go, so the window and the fake players are still there for the release.
    if (QWidget* owner = LivePlayerSlot::instance().owner()) LivePlayerSlot::instance().release(owner);
    spinEvents();
  }
};

TEST(LivePlayerSlot, ANewClaimReleasesThePreviousOwnerWhoGoesBackToItsPoster) {
  SlotFixture f;
  Owner a(f.w.home), b(f.w.home);
  ASSERT_NE(a.claim("/videos/a.mp4"), nullptr);
  QPointer<FakeVideoPlayer> first = f.players.last();
  first->open();
  spinEvents();
  ASSERT_TRUE(a.live);

  ASSERT_NE(b.claim("/videos/b.mp4"), nullptr);
  EXPECT_TRUE(first.isNull() || first->isReleased());
  EXPECT_FALSE(a.live);
  EXPECT_EQ(a.losses, 1);
  FakeVideoPlayer* second = f.players.last();
  ASSERT_NE(second, first.data());
  EXPECT_EQ(second->path(), "/videos/b.mp4");
  second->open();
  spinEvents();
  EXPECT_TRUE(b.live);
  EXPECT_EQ(LivePlayerSlot::instance().owner(), b.view.get());
  EXPECT_EQ(LivePlayerSlot::instance().playerOf(a.view.get()), nullptr);
  flushDeletes();
  EXPECT_TRUE(first.isNull());  // deleted at the end of the turn
}

TEST(LivePlayerSlot, AnOwnerDestroyedWhileItsPlayerOpensIsNeverCalledAgain) {
  SlotFixture f;
  Owner a(f.w.home);
  ASSERT_NE(a.claim("/videos/a.mp4"), nullptr);
  QPointer<FakeVideoPlayer> player = f.players.last();
  a.view.reset();
  // The deletion is put off to the end of the turn, so right after the view dies the player still
  // exists, already released.
  ASSERT_FALSE(player.isNull());
  EXPECT_TRUE(player->isReleased());
  EXPECT_EQ(LivePlayerSlot::instance().owner(), nullptr);
  flushDeletes();
  EXPECT_TRUE(player.isNull());
  EXPECT_EQ(a.readies + a.failures + a.losses, 0);
}

TEST(LivePlayerSlot, AnOwnerHiddenOrScrolledOutReleasesAtOnce) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hidden" : "scrolled out");
    SlotFixture f;
    Owner a(f.w.home);
    a.claim("/videos/a.mp4");
    QPointer<FakeVideoPlayer> player = f.players.last();
    player->open();
    spinEvents();
    ASSERT_TRUE(a.live);
    if (hide) {
      a.view->hide();
    } else {
      LivePlayerSlot::instance().release(a.view.get());
    }
    // No events are spun after the hide or release, so the slot must have acted within that call.
    EXPECT_TRUE(player.isNull() || player->isReleased());
    EXPECT_EQ(LivePlayerSlot::instance().owner(), nullptr);
    // Hidden, it shows its poster again; released by itself, it knows already.
    EXPECT_EQ(a.losses, hide ? 1 : 0);
  }
}

TEST(LivePlayerSlot, AFileThatDoesNotOpenLeavesThePosterAndFreesTheSlot) {
  SlotFixture f;
  Owner a(f.w.home);
  a.claim("/videos/broken.mp4");
  QPointer<FakeVideoPlayer> player = f.players.last();
  player->refuse("no decoder");
  spinEvents();
  EXPECT_EQ(a.failures, 1);
  EXPECT_EQ(a.error, "no decoder");
  EXPECT_EQ(a.readies, 0);
  EXPECT_EQ(LivePlayerSlot::instance().owner(), nullptr);
  flushDeletes();
  EXPECT_TRUE(player.isNull());
}

TEST(LivePlayerSlot, PreviewsCannotTakeTheSlotFromAGalleryPage) {
  SlotFixture f;
  Owner gallery(f.w.home), preview(f.w.home), otherPage(f.w.home);
  ASSERT_NE(gallery.claim("/videos/g.mp4", LivePlayerSlot::Priority::Gallery), nullptr);
  f.players.last()->open();
  spinEvents();
  const std::size_t made = f.players.made.size();

  // A preview's claim is refused with null and leaves the gallery page alone, while a claim of the
  // same rank takes over, as the second gallery page does below.
  EXPECT_EQ(preview.claim("/videos/p.mp4"), nullptr);
  EXPECT_EQ(f.players.made.size(), made);  // no player was even made
  EXPECT_TRUE(gallery.live);
  EXPECT_EQ(gallery.losses, 0);

  // The next gallery page takes it over.
  ASSERT_NE(otherPage.claim("/videos/h.mp4", LivePlayerSlot::Priority::Gallery), nullptr);
  EXPECT_EQ(gallery.losses, 1);
  // Once the gallery lets go, a preview may claim again.
  LivePlayerSlot::instance().release(otherPage.view.get());
  EXPECT_NE(preview.claim("/videos/p.mp4"), nullptr);
}

TEST(LivePlayerSlot, AFrameViewDrawsTheFrameFittedAndForgetsAReleasedPlayer) {
  SlotFixture f;
  Owner a(f.w.home);
  auto* view = new VideoFrameView(a.view.get());
  view->resize(400, 400);
  LocalVideoPlayer* player = a.claim("/videos/a.mp4");
  view->setPlayer(player);
  FakeVideoPlayer* fake = f.players.last();
  fake->open();
  QImage frame(320, 180, QImage::Format_RGB32);
  frame.fill(Qt::red);
  fake->showFrame(frame);
  // 16:9 in a square: full width, letterboxed above and below.
  EXPECT_EQ(view->frameRect(), QRectF(0, 87.5, 400, 225));
  LivePlayerSlot::instance().release(a.view.get());
  // The picture goes at the release, before the player is deleted; the pointer is checked for null
  // once the deletion has run.
  EXPECT_TRUE(view->frameRect().isEmpty());
  flushDeletes();
  EXPECT_EQ(view->player(), nullptr);
}

TEST(VideoPlayerState, TheEndNeedsAKnownDuration) {
  struct Case {
    bool playing;
    std::int64_t position, duration;
    bool end;
  };
  // A paused clip counts as ended from 200 ms before its duration: 5000 - 200 = 4800 is the end,
  // 4799 is not, and 6000, past the duration, is. A playing clip at 5000 has not ended. With a
  // duration of 0 the same sum would give 0 >= -200, so an unknown duration has to be ruled out
  // separately.
  const Case cases[] = {
      {false, 4800, 5000, true}, {false, 4799, 5000, false},
      {true, 5000, 5000, false}, {false, 0, 0, false},  // a container without a duration: a pause at 0 is no end
      {false, 120, 0, false},    {false, 6000, 5000, true},
  };
  for (const Case& c : cases) {
    VideoPlayerState s;
    s.initialised = true;
    s.playing = c.playing;
    s.positionMs = c.position;
    s.durationMs = c.duration;
    EXPECT_EQ(isAtEnd(s), c.end) << c.playing << " " << c.position << "/" << c.duration;
  }
}

// ---- the Qt Multimedia player on a real clip -----------------------------------------------

// A one-second VP8 WebM of 160 × 90 made at set-up with GStreamer.
class RealPlayer : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. When the clip cannot be made clip_ stays empty, which
  // SetUp takes as the sign to skip.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (gst.isEmpty()) return;
    const QString out = dir_->filePath(QStringLiteral("clip.webm"));
    QProcess p;
    // 30 buffers at 30 frames a second make the one second. The arguments go as a list without a
    // shell, so an exclamation mark or a space in the path needs no quoting.
    p.start(gst, {"-q", "videotestsrc", "num-buffers=30", "!", "video/x-raw,width=160,height=90,framerate=30/1", "!",
                  "vp8enc", "!", "webmmux", "!", "filesink", "location=" + out});
    if (p.waitForFinished(30000) && p.exitCode() == 0 && QFile(out).size() > 0) clip_ = out;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (clip_.isEmpty()) GTEST_SKIP() << "gst-launch-1.0 with vp8enc and webmmux is needed to make the clip";
  }
  static inline QTemporaryDir* dir_ = nullptr;
  static inline QString clip_;
};

TEST_F(RealPlayer, AClipOpensSendsFramesAndEndsOnce) {
  QtVideoPlayer player(clip_);
  EXPECT_FALSE(player.hasMediaPlayer());  // made on first use, not before
  int changes = 0, frames = 0, ends = 0;
  QObject::connect(&player, &LocalVideoPlayer::changed, &player, [&] { ++changes; });
  QObject::connect(&player, &LocalVideoPlayer::frameChanged, &player, [&] { ++frames; });
  QObject::connect(&player, &LocalVideoPlayer::ended, &player, [&] { ++ends; });
  test::awaitTask(player.initialise(), 20000);
  EXPECT_TRUE(player.state().initialised);
  EXPECT_GT(changes, 0);
  player.setVolume(0);
  player.play();
  // Bounds the wait: a clip that never ends fails the check after 15 s instead of hanging the run.
  QElapsedTimer clock;
  clock.start();
  while (ends == 0 && clock.elapsed() < 15000) spinEvents(1);
  ASSERT_EQ(ends, 1);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(player.currentFrame().size(), QSize(160, 90));
  EXPECT_EQ(player.state().naturalSize, QSize(160, 90));
  EXPECT_FALSE(player.state().playing);
  // Nothing more arrives after the end.
  const int endsThen = ends;
  for (int i = 0; i < 20; ++i) spinEvents(1);
  EXPECT_EQ(ends, endsThen);
  player.release();
  EXPECT_FALSE(player.state().initialised);
  EXPECT_TRUE(player.currentFrame().isNull());
}

TEST_F(RealPlayer, ATextFileNamedLikeAVideoFailsToOpenWithoutAFrame) {
  const QString fake = dir_->filePath(QStringLiteral("notes.mp4"));
  QFile file(fake);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("Shopping list: milk, bread, eggs.\n").repeated(50));
  file.close();
  QtVideoPlayer player(fake);
  int frames = 0;
  QObject::connect(&player, &LocalVideoPlayer::frameChanged, &player, [&] { ++frames; });
  EXPECT_THROW(test::awaitTask(player.initialise(), 20000), VideoPlayerError);
  EXPECT_FALSE(player.state().initialised);
  player.play();  // harmless
  spinEvents();
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(player.currentFrame().isNull());
}

TEST_F(RealPlayer, AMissingFileOrAReleasedPlayerFailsAtOnce) {
  QtVideoPlayer missing(dir_->filePath(QStringLiteral("gone.webm")));
  EXPECT_THROW(test::awaitTask(missing.initialise(), 1000), VideoPlayerError);
  // The missing file is noticed before a media player is made.
  EXPECT_FALSE(missing.hasMediaPlayer());
  QtVideoPlayer released(clip_);
  // A release is final: even with a good clip, a later initialise() fails.
  released.release();
  EXPECT_THROW(test::awaitTask(released.initialise(), 1000), VideoPlayerError);
}

TEST_F(RealPlayer, ReleasingWhileItOpensFailsTheWait) {
  QtVideoPlayer player(clip_);
  // Started but not awaited, so the release comes while it is still opening. The waiting task must
  // end with an error, or whoever awaits it would never go on.
  auto opening = start(player.initialise());
  player.release();
  spinEvents();
  ASSERT_TRUE(opening->done);
  EXPECT_TRUE(opening->error);
}

TEST_F(RealPlayer, SpeedAndVolumeAreClamped) {
  QtVideoPlayer player(clip_);
  test::awaitTask(player.initialise(), 20000);
  // The rate is held between 0.25 and 2.0: 5.0 becomes 2.0 and 0.1 becomes 0.25. Further down, a
  // volume of -1 becomes 0.
  player.setSpeed(5.0);
  EXPECT_DOUBLE_EQ(player.applied().rate, 2.0);
  player.setSpeed(0.1);
  EXPECT_DOUBLE_EQ(player.applied().rate, 0.25);
  player.setLooping(true);
  EXPECT_EQ(player.applied().loops, QMediaPlayer::Infinite);
  player.setVolume(-1);
  EXPECT_FLOAT_EQ(player.applied().volume, 0.0f);
}

// The pipeline is torn down on the player's own thread: letting go of a playing clip (which
// blocks GStreamer for about 300 ms) costs the caller's thread next to nothing.
TEST_F(RealPlayer, ReleasingAPlayingClipDoesNotBlockTheCaller) {
  QtVideoPlayer player(clip_);
  test::awaitTask(player.initialise(), 20000);
  player.setVolume(0);
  player.setLooping(true);
  int frames = 0;
  QObject::connect(&player, &LocalVideoPlayer::frameChanged, &player, [&] { ++frames; });
  player.play();
  QElapsedTimer clock;
  clock.start();
  while (frames < 3 && clock.elapsed() < 15000) spinEvents(1);
  // Three frames show that the pipeline really runs, so the release measured below has something
  // to tear down.
  ASSERT_GE(frames, 3);
  ASSERT_TRUE(player.state().playing);
  QElapsedTimer release;
  release.start();
  player.release();
  const double ms = static_cast<double>(release.nsecsElapsed()) / 1e6;
  EXPECT_LT(ms, 50.0);
  EXPECT_FALSE(player.state().playing);
  const int framesThen = frames;
  for (int i = 0; i < 20; ++i) spinEvents(1);
  EXPECT_EQ(frames, framesThen);  // nothing more comes from the thread
  // The teardown may go on after release() returns; waiting here keeps it from running into the
  // next test.
  QtVideoPlayer::waitForTeardowns();
}

TEST_F(RealPlayer, TheFrameViewLetterboxesTheClipOnLightAndDarkPagesAtBothWidths) {
  QtVideoPlayer player(clip_);
  test::awaitTask(player.initialise(), 20000);
  player.setVolume(0);
  int frames = 0;
  QObject::connect(&player, &LocalVideoPlayer::frameChanged, &player, [&] { ++frames; });
  player.play();
  QElapsedTimer clock;
  clock.start();
  while (frames < 3 && clock.elapsed() < 15000) spinEvents(1);
  player.pause();
  ASSERT_GE(frames, 3);
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(480, 400), QSize(1200, 400)}) {
      TestWindow w(size);
      w.scope->setTheme(
          buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor(0x2A, 0x7F, 0xD4), QString(), false));
      auto* view = new VideoFrameView(w.home);
      view->setGeometry(QRect(QPoint(), size));
      view->setPlayer(&player);
      view->show();
      // A plain child widget paints no background by default, so the page colour is set here; the
      // pixels beside the frame are compared with it.
      w.home->setAutoFillBackground(true);
      QPalette page = w.home->palette();
      page.setColor(QPalette::Window, themeOf(w.home).page);
      w.home->setPalette(page);
      const QImage shot = renderPng(w.window.get(), size,
                                    QStringLiteral("frame_view_%1_%2").arg(dark ? "dark" : "light").arg(size.width()));
      // At 480 wide the frame is 480 * 9 / 16 = 270 high, leaving (400 - 270) / 2 = 65 above, so y
      // = 5 is page. At 1200 wide it is 400 high and about 711 wide, leaving about 244 at each
      // side, so x = 5 is page.
      const QRectF frame = view->frameRect();
      // 16:9 kept: the narrow page letterboxes above and below, the wide one at the sides.
      EXPECT_NEAR(frame.width() / frame.height(), 160.0 / 90.0, 0.01);
      if (size.width() == 480) {
        EXPECT_DOUBLE_EQ(frame.width(), 480);
        EXPECT_EQ(shot.pixelColor(240, 5), themeOf(w.home).page);
      } else {
        EXPECT_DOUBLE_EQ(frame.height(), 400);
        EXPECT_EQ(shot.pixelColor(5, 200), themeOf(w.home).page);
      }
      // The middle must differ from the page, or a view that drew nothing would pass the two
      // colour checks.
      EXPECT_NE(shot.pixelColor(size.width() / 2, size.height() / 2), themeOf(w.home).page);
    }
  }
}

}  // namespace
}  // namespace norvel::testing
