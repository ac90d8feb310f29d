#include "app/widgets/picture_cache.h"

#include "app/state/session/account_holders.h"
#include "app/widgets/td_image.h"
#include "app/widgets/thread_pools.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace norvel {
namespace {

using testing::spinEvents;

// Waits until the cache announced `key` (or gives up after a few seconds).
// The bound is for a decode that never ends, not the pace of one on a slow or instrumented build.
bool waitFor(PictureCache& cache, const QString& key) {
  QElapsedTimer waited;
  waited.start();
  while (!cache.contains(key) && waited.elapsed() < 30000) {
    PictureCache::pool().waitForDone(20);
    spinEvents(2);
  }
  return cache.contains(key);
}

QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, QImage::Format format, const char* type) {
  QImage image(size, format);
  image.fill(0);
  if (format != QImage::Format_Mono) {
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
  }
  const QString path = dir.filePath(name);
  QImageWriter writer(path, type);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return path;
}

// A 12,000 × 12,000 PNG is read at the size of its box, on a background thread, and the answer
// comes back on the UI thread.
TEST(PictureCache, AHugePictureIsDecodedScaledOffTheUiThread) {
  QTemporaryDir dir;
  // One bit per pixel keeps the file and its decode small enough for a test.
  const QString path = writeImage(dir, QStringLiteral("huge.png"), QSize(12'000, 12'000), QImage::Format_Mono, "png");
  PictureCache cache;
  const int uiBefore = PictureCache::uiThreadDecodes();
  QSignalSpy ready(&cache, &PictureCache::ready);
  const QSize box(480, 360);
  EXPECT_TRUE(cache.picture(path, box).isNull());  // not there yet: the decode runs meanwhile
  ASSERT_TRUE(waitFor(cache, PictureCache::keyOf(path, box, PictureCache::Fit::Cover)));
  const QImage image = cache.picture(path, box);
  ASSERT_FALSE(image.isNull());
  // Covering 480 × 360 with a square: 480 × 480, not 12,000 × 12,000.
  EXPECT_EQ(image.size(), QSize(480, 480));
  EXPECT_EQ(PictureCache::uiThreadDecodes(), uiBefore);
  EXPECT_EQ(ready.count(), 1);
  EXPECT_LE(cache.bytesUsed(), cache.budget());
}

// Fit decides the size read; a picture is never read larger than the file.
TEST(PictureCache, TheSizeReadFollowsTheFitAndNeverGrows) {
  QTemporaryDir dir;
  const QString path = writeImage(dir, QStringLiteral("wide.jpg"), QSize(1600, 800), QImage::Format_RGB32, "jpg");
  PictureCache cache;
  const struct {
    QSize box;
    PictureCache::Fit fit;
    QSize read;
  } cases[] = {
      {{400, 400}, PictureCache::Fit::Cover, {800, 400}},
      {{400, 400}, PictureCache::Fit::Contain, {400, 200}},
      {{300, 500}, PictureCache::Fit::Fill, {300, 500}},
      {{4000, 4000}, PictureCache::Fit::Cover, {1600, 800}},
  };
  for (const auto& c : cases) {
    cache.picture(path, c.box, c.fit);
    ASSERT_TRUE(waitFor(cache, PictureCache::keyOf(path, c.box, c.fit)));
    EXPECT_EQ(cache.picture(path, c.box, c.fit).size(), c.read) << c.box.width() << "x" << c.box.height();
  }
}

// The cache keeps to its budget by dropping what was used least recently; a file that does not
// decode is remembered as such and not read again.
TEST(PictureCache, StaysWithinItsBudgetAndDropsTheLeastRecentlyUsed) {
  QTemporaryDir dir;
  const QString path = writeImage(dir, QStringLiteral("p.png"), QSize(1000, 1000), QImage::Format_RGB32, "png");
  // Each 200 × 200 picture is 160,000 bytes: three fit in 500,000, four do not.
  PictureCache cache(500'000);
  const auto sizeOf = [](int i) { return QSize(200 + i, 200 + i); };
  for (int i = 0; i < 3; ++i) {
    cache.picture(path, sizeOf(i));
    ASSERT_TRUE(waitFor(cache, PictureCache::keyOf(path, sizeOf(i), PictureCache::Fit::Cover)));
  }
  // The first is used again: the second is now the oldest.
  EXPECT_FALSE(cache.picture(path, sizeOf(0)).isNull());
  cache.picture(path, sizeOf(3));
  ASSERT_TRUE(waitFor(cache, PictureCache::keyOf(path, sizeOf(3), PictureCache::Fit::Cover)));
  EXPECT_LE(cache.bytesUsed(), cache.budget());
  EXPECT_TRUE(cache.contains(PictureCache::keyOf(path, sizeOf(0), PictureCache::Fit::Cover)));
  EXPECT_FALSE(cache.contains(PictureCache::keyOf(path, sizeOf(1), PictureCache::Fit::Cover)));

  const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  cache.picture(broken, QSize(50, 50));
  ASSERT_TRUE(waitFor(cache, PictureCache::keyOf(broken, QSize(50, 50), PictureCache::Fit::Cover)));
  const int started = cache.decodesStarted();
  EXPECT_TRUE(cache.picture(broken, QSize(50, 50)).isNull());
  EXPECT_EQ(cache.decodesStarted(), started);
}

// The spoiler cover keeps nothing of the picture's detail: black and white stripes become an
// even grey.
TEST(PictureCache, TheSpoilerCoverWashesOutDetail) {
  QImage stripes(400, 300, QImage::Format_RGB32);
  {
    QPainter p(&stripes);
    for (int x = 0; x < 400; x += 20) {
      p.fillRect(QRect(x, 0, 10, 300), Qt::black);
      p.fillRect(QRect(x + 10, 0, 10, 300), Qt::white);
    }
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("stripes.png"));
  ASSERT_TRUE(stripes.save(path));
  PictureCache cache;
  const QSize box(400, 300);
  cache.blurred(path, box, 1.0, 18);
  ASSERT_TRUE(waitFor(cache, PictureCache::keyOf(path, box, PictureCache::Fit::Cover, 18)));
  const QImage cover = cache.blurred(path, box, 1.0, 18);
  ASSERT_FALSE(cover.isNull());
  // Inside the border, where the blur has pixels on every side (at the border it repeats the
  // border's own stripe).
  int lowest = 255, highest = 0;
  for (int y = cover.height() / 8; y < cover.height() * 7 / 8; ++y) {
    for (int x = cover.width() / 8; x < cover.width() * 7 / 8; ++x) {
      lowest = std::min(lowest, qGray(cover.pixel(x, y)));
      highest = std::max(highest, qGray(cover.pixel(x, y)));
    }
  }
  EXPECT_LT(highest - lowest, 16);
  EXPECT_NEAR((highest + lowest) / 2, 128, 20);
}

// TdImage shows a complete local file once the shared cache decoded it, at its own size.
TEST(PictureCache, TdImageShowsTheFileOnceDecoded) {
  QTemporaryDir dir;
  const QString path = writeImage(dir, QStringLiteral("photo.jpg"), QSize(2000, 1500), QImage::Format_RGB32, "jpg");
  auto cache = std::make_shared<PictureCache>();
  auto file = std::make_shared<td_api::File>();
  file->id = 9;
  auto local = std::make_shared<td_api::LocalFile>();
  local->isDownloadingCompleted = true;
  local->path = path.toStdString();
  file->local = local;
  ProviderContainer container(
      {fileStateProvider(9).overrideWith([](Ref&, StreamSink<std::shared_ptr<const td_api::File>>) {}),
       pictureCacheProvider.overrideWithValue(cache)});
  TdImage::Options options;
  options.download = false;
  options.file = file;
  options.size = QSize(200, 150);
  TdImage image(container, options);
  const int uiBefore = PictureCache::uiThreadDecodes();
  spinEvents();
  ASSERT_TRUE(waitFor(
      *cache, PictureCache::keyOf(path, QSize(200, 150) * image.devicePixelRatioF(), PictureCache::Fit::Cover)));
  spinEvents();
  EXPECT_EQ(image.showing(), TdImage::Showing::Picture);
  EXPECT_EQ(image.picturePath(), path);
  EXPECT_EQ(PictureCache::uiThreadDecodes(), uiBefore);
}

// A TdImage reads its file at the size it is shown, so a page of many pictures never holds their
// full-size decodes; decodePicture reads at the size asked for too.
TEST(PictureCache, PicturesAreReadAtTheSizeShownNeverWhole) {
  QTemporaryDir dir;
  const QString path = writeImage(dir, QStringLiteral("large.jpg"), QSize(3000, 2000), QImage::Format_RGB32, "jpg");
  auto cache = std::make_shared<PictureCache>();
  auto file = std::make_shared<td_api::File>();
  file->id = 10;
  auto local = std::make_shared<td_api::LocalFile>();
  local->isDownloadingCompleted = true;
  local->path = path.toStdString();
  file->local = local;
  ProviderContainer container(
      {fileStateProvider(10).overrideWith([](Ref&, StreamSink<std::shared_ptr<const td_api::File>>) {}),
       pictureCacheProvider.overrideWithValue(cache)});
  TdImage::Options options;
  options.download = false;
  options.file = file;
  options.size = QSize(120, 80);
  TdImage image(container, options);
  const QSize device = QSize(120, 80) * image.devicePixelRatioF();
  ASSERT_TRUE(waitFor(*cache, PictureCache::keyOf(path, device, PictureCache::Fit::Cover)));
  spinEvents();
  EXPECT_EQ(image.showing(), TdImage::Showing::Picture);
  EXPECT_EQ(cache->decodesStarted(), 1);
  const QImage held = cache->picture(path, device);
  EXPECT_LE(held.width(), 2 * device.width());
  EXPECT_LE(held.height(), 2 * device.height());
  EXPECT_LT(cache->bytesUsed(), 3000 * 2000 * 4 / 20);

  const QImage small = decodePicture(path, QSize(150, 150));
  EXPECT_EQ(small.height(), 150);  // covers the box, in the file's proportions
  EXPECT_EQ(small.width(), 225);
  EXPECT_EQ(decodePicture(path, QSize()).size(), QSize(3000, 2000));  // no size asked: as it is
}

// When the application object goes, a lasting pool lets the work it runs finish and drops the
// work still queued, so no decode is inside Qt while the process unloads its libraries.
TEST(LastingPools, DrainingWaitsForTheRunningWorkAndDropsTheQueuedWork) {
  QThreadPool* pool = lastingPool(1, QStringLiteral("drain-test"));
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> queuedRan{false};
  pool->start([&] {
    started = true;
    QThread::msleep(100);  // a decode that takes a while
    finished = true;
  });
  pool->start([&] { queuedRan = true; });
  while (!started) QThread::yieldCurrentThread();

  drainLastingPools();

  EXPECT_TRUE(finished);
  EXPECT_FALSE(queuedRan);
  EXPECT_EQ(pool->activeThreadCount(), 0);
}

}  // namespace
}  // namespace norvel
