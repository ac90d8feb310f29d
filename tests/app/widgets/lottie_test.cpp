#include "app/widgets/lottie_animation.h"
#include "app/widgets/td_image.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace norvel {
namespace {

// A 64 x 64 animation of 30 frames: one red square filling it.
const char kRedSquare[] = R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[
  {"ty":1,"ind":1,"sc":"#ff0000","sw":64,"sh":64,"ip":0,"op":30,"st":0,
   "ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[32,32]},"a":{"a":0,"k":[32,32]},
         "s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0}}}]})";

QByteArray gzip(const QByteArray& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

TEST(Lottie, ACompressedStickerDecodesAndRendersItsFrames) {
  const QByteArray tgs = gzip(kRedSquare);
  ASSERT_TRUE(looksGzipped(tgs));
  const auto animation = LottieAnimation::fromData(tgs);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->frameCount(), 30);
  EXPECT_EQ(animation->frameRate(), 30);
  EXPECT_EQ(animation->naturalSize(), QSize(64, 64));
  const QImage frame = animation->frame(12, QSize(32, 32));
  ASSERT_EQ(frame.size(), QSize(32, 32));
  EXPECT_EQ(frame.pixelColor(16, 16).rgb(), QColor(Qt::red).rgb());
}

TEST(Lottie, StillPicturesOfStickerFilesOnDisk) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    QByteArray bytes;
    bool decodes;
  } cases[] = {
      {"sticker.tgs", gzip(kRedSquare), true},
      {"plain.json", QByteArray(kRedSquare), true},
      {"broken.tgs", gzip("{\"not\": \"lottie\"}"), false},
      {"cut.tgs", gzip(kRedSquare).left(20), false},
      {"noise.bin", QByteArray("\x1f\x8b\x08garbage", 10), false},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    const QImage image = decodePicture(path, QSize(48, 48));
    EXPECT_EQ(!image.isNull(), c.decodes) << c.name;
    if (c.decodes) {
      EXPECT_EQ(image.pixelColor(24, 24).rgb(), QColor(Qt::red).rgb()) << c.name;
    }
  }
}

TEST(Lottie, InflatingStopsAtTheLimit) {
  const QByteArray big(100'000, ' ');
  EXPECT_EQ(gunzip(gzip(big), 200'000).size(), big.size());
  EXPECT_TRUE(gunzip(gzip(big), 50'000).isEmpty());
  EXPECT_TRUE(gunzip(big, 200'000).isEmpty());  // not gzip at all
}

// The same square at 60 frames a second, 60 frames long.
const char kFastSquare[] = R"({"v":"5.5.2","fr":60,"ip":0,"op":60,"w":64,"h":64,"layers":[
  {"ty":1,"ind":1,"sc":"#ff0000","sw":64,"sh":64,"ip":0,"op":60,"st":0,
   "ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[32,32]},"a":{"a":0,"k":[32,32]},
         "s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0}}}]})";

// Lets the players load and render.
void settle(int rounds = 6) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    LottiePlayer::waitForRenders(50);
    QTest::qWait(5);
  }
}

std::unique_ptr<LottieView> view(QWidget* parent, const char* json = kRedSquare) {
  auto v = std::make_unique<LottieView>(LottieAnimation::fromData(gzip(json)), parent);
  v->resize(48, 48);
  return v;
}

// Of twenty playing views, the twelve shown last run and the others hold their frame; hiding a
// running one lets the newest held one run; an exempt player (an effect) runs beyond the twelve.
TEST(LottieBudget, TheTwelveShownLastRun) {
  QWidget window;
  window.resize(400, 400);
  window.show();
  std::vector<std::unique_ptr<LottieView>> views;
  for (int i = 0; i < 20; ++i) {
    views.push_back(view(&window));
    views.back()->show();
    settle(2);
  }
  settle();
  EXPECT_EQ(LottiePlayer::runningCount(), LottiePlayer::kMaxRunning);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(views[i]->player().isRunning(), i >= 8) << i;

  views[19]->hide();
  settle(2);
  EXPECT_FALSE(views[19]->player().isRunning());
  EXPECT_TRUE(views[7]->player().isRunning());
  EXPECT_FALSE(views[6]->player().isRunning());
  EXPECT_EQ(LottiePlayer::runningCount(), LottiePlayer::kMaxRunning);

  // Shown again: it is the newest, and the oldest running one holds.
  views[19]->show();
  settle(2);
  EXPECT_TRUE(views[19]->player().isRunning());
  EXPECT_FALSE(views[7]->player().isRunning());

  auto effect = view(&window);
  effect->player().setExempt(true);
  effect->show();
  settle(2);
  EXPECT_TRUE(effect->player().isRunning());
  EXPECT_TRUE(views[8]->player().isRunning());
  EXPECT_EQ(LottiePlayer::runningCount(), LottiePlayer::kMaxRunning + 1);

  views.clear();
  effect.reset();
  EXPECT_EQ(LottiePlayer::runningCount(), 0);
}

// A paused or hidden view holds its frame; a 60 frames/s animation ticks at 30 and skips every
// other frame, keeping its speed.
TEST(LottieBudget, PausedAndHiddenViewsStopAndFramesStayAtThirtyASecond) {
  QWidget window;
  window.resize(200, 200);
  window.show();
  auto fast = view(&window, kFastSquare);
  fast->show();
  settle();
  ASSERT_TRUE(fast->player().isRunning());
  EXPECT_GE(fast->player().intervalMs(), 33);
  QElapsedTimer clock;
  clock.start();
  const int start = fast->player().currentFrame();
  const auto movedSince = [&] { return (fast->player().currentFrame() - start + 60) % 60; };
  // Within 400 ms: done as soon as the frames moved far enough.
  while (clock.elapsed() < 400 && movedSince() <= 6) settle(1);
  const int moved = movedSince();
  // 400 ms at 60 frames/s is 24 frames; even frames only.
  EXPECT_GT(moved, 6);
  EXPECT_EQ(fast->player().currentFrame() % 2, 0);

  fast->pause();
  settle(2);
  EXPECT_FALSE(fast->player().isRunning());
  const int held = fast->player().currentFrame();
  QTest::qWait(150);
  settle(2);
  EXPECT_EQ(fast->player().currentFrame(), held);

  fast->play();
  settle(1);
  EXPECT_TRUE(fast->player().isRunning());
  fast->hide();
  settle(1);
  EXPECT_FALSE(fast->player().isRunning());
}

// Without looping the animation ends on its last frame and stops.
TEST(LottieBudget, WithoutLoopingItStopsOnTheLastFrame) {
  QWidget window;
  window.resize(200, 200);
  window.show();
  auto once = view(&window);
  once->setLooping(false);
  once->show();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 2000 && (once->player().isRunning() || once->player().frame().isNull())) settle(1);
  settle(2);
  EXPECT_FALSE(once->player().isRunning());
  EXPECT_EQ(once->player().currentFrame(), 29);
}

// A file that is no animation fails and never runs.
TEST(LottieBudget, ADamagedFileFails) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bad.tgs"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(gzip(kRedSquare).left(30));
  file.close();
  LottiePlayer player(path);
  bool failed = false;
  QObject::connect(&player, &LottiePlayer::failed, &player, [&failed] { failed = true; });
  player.setPlaying(true);
  player.setShown(true);
  player.setSize(QSize(32, 32));
  for (int i = 0; i < 20 && !failed; ++i) settle(1);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(player.hasFailed());
  EXPECT_FALSE(player.isRunning());
  EXPECT_TRUE(player.frame().isNull());
}

}  // namespace
}  // namespace norvel
