/*
 * Exercises the picture cache from request to announcement: asking for a key returns an empty
 * pixmap and starts a decode on a shared thread pool, `ready` is emitted with the key when it
 * ends, and asking again returns the cached picture. Delivery needs a running event loop, so the
 * tests wait through settled() or qWaitFor. The decode counters tell a cached answer from a
 * repeated decode. The pool is static and shared by all the tests, which is why HeldPool can block
 * it from outside.
 */
#include "app/widgets/avatar_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace norvel {
namespace {

// JPEG is lossy, so callers compare colours against a threshold and not for equality.
QByteArray jpegOf(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

// The file is closed when `file` goes out of scope, so its content is complete before the path is
// used. Opening for writing truncates, so a name can be used again.
QString fileWith(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// Waits for `key` to come in and returns what is then cached under it.
QPixmap settled(AvatarPictures& pictures, QSignalSpy& ready, const QString& key, const std::function<QPixmap()>& ask) {
  // The spy keeps old signals, so a key announced before this call ends the wait at once. A
  // timeout after five seconds is recorded, but the function goes on to ask.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& args : ready) {
          if (args.value(0).toString() == key) return true;
        }
        return false;
      },
      5000))
      << key.toStdString();
  return ask();
}

TEST(AvatarPictures, AFileIsReadOnceAtTheSizeShownAndCutRound) {
  QTemporaryDir dir;
  const QString path = fileWith(dir, "photo.jpg", jpegOf({300, 200}, Qt::red));
  AvatarPictures pictures(8);
  QSignalSpy ready(&pictures, &AvatarPictures::ready);
  auto ask = [&] { return pictures.file("a:48", path, 48, 2.0); };
  EXPECT_TRUE(ask().isNull()) << "never decoded on the caller's thread";
  // No events run between the two calls, so this one meets the decode already under way and must
  // not start a second.
  EXPECT_TRUE(ask().isNull());
  EXPECT_EQ(pictures.decodesStarted(), 1);
  const QPixmap picture = settled(pictures, ready, "a:48", ask);
  ASSERT_FALSE(picture.isNull());
  // 48 logical pixels at a ratio of 2.0 are 96 device pixels a side, although the source is 300 x
  // 200 and not square.
  EXPECT_EQ(picture.size(), QSize(96, 96));
  EXPECT_EQ(picture.devicePixelRatio(), 2.0);
  const QImage image = picture.toImage();
  EXPECT_GT(image.pixelColor(48, 48).red(), 200);
  // This pixel lies about 66 pixels from the centre, while the circle's radius is 48.
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "outside the circle";
  EXPECT_EQ(pictures.decodesStarted(), 1);
  EXPECT_EQ(ready.count(), 1);
}

// Pictures that cannot be what they claim give none, and are not decoded again on every paint.
TEST(AvatarPictures, BrokenFilesAndOversizedMinithumbnailsGiveNoPictureOnce) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    bool file;
    QByteArray bytes;
    bool expectPicture;
  };
  // Empty bytes stand for the missing file. The 4000 x 4000 picture is a valid JPEG, so it is its
  // size and not its content that gets it refused.
  const Case cases[] = {
      {"a file that is no image", true, QByteArray("not a picture at all"), false},
      {"a missing file", true, QByteArray(), false},
      {"a minithumbnail in Base64", false, jpegOf({40, 30}, Qt::blue).toBase64(), true},
      {"a minithumbnail as raw bytes", false, jpegOf({40, 30}, Qt::blue), true},
      {"a minithumbnail declaring 4000 x 4000", false, jpegOf({4000, 4000}, Qt::blue).toBase64(), false},
      {"corrupt minithumbnail bytes", false, QByteArray("////garbage////").toBase64(), false},
  };
  for (const Case& c : cases) {
    // Every case uses the key "k", so each needs a cache of its own.
    AvatarPictures pictures(8);
    QSignalSpy ready(&pictures, &AvatarPictures::ready);
    const QString path = c.bytes.isEmpty() ? dir.filePath("missing.jpg") : fileWith(dir, "broken.jpg", c.bytes);
    auto ask = [&] {
      return c.file ? pictures.file("k", path, 48, 1.0) : pictures.minithumbnail("k", c.bytes, 48, 1.0);
    };
    ask();
    // `ready` is expected for failures too; without it this wait would time out.
    const QPixmap picture = settled(pictures, ready, "k", ask);
    EXPECT_EQ(!picture.isNull(), c.expectPicture) << c.name;
    if (c.expectPicture) {
      EXPECT_EQ(picture.size(), QSize(48, 48)) << c.name;
    }
    // A failure has to be remembered under its key: this further request must leave the count at
    // one.
    ask();
    EXPECT_EQ(pictures.decodesStarted(), 1) << c.name;
  }
}

TEST(AvatarPictures, TheLeastRecentlyUsedGoFirst) {
  QTemporaryDir dir;
  const QString path = fileWith(dir, "photo.jpg", jpegOf({64, 64}, Qt::green));
  AvatarPictures pictures(2);
  QSignalSpy ready(&pictures, &AvatarPictures::ready);
  // With room for two, 1 and 2 fill the cache, the extra use of 1 makes 2 the oldest, and 3 then
  // pushes 2 out.
  for (const QString key : {"1", "2", "3"}) {
    pictures.file(key, path, 32, 1.0);
    // The callback asks for nothing, so waiting does not itself count as a use of the key.
    settled(pictures, ready, key, [] { return QPixmap(); });
    if (key == "2") pictures.file("1", path, 32, 1.0);  // 1 used again: 2 is the oldest now
  }
  EXPECT_EQ(pictures.cached(), 2);
  EXPECT_FALSE(pictures.file("1", path, 32, 1.0).isNull());
  EXPECT_FALSE(pictures.file("3", path, 32, 1.0).isNull());
  EXPECT_TRUE(pictures.file("2", path, 32, 1.0).isNull()) << "evicted, so decoded anew";
  // One decode each for 1, 2 and 3, and a second for the evicted 2.
  EXPECT_EQ(pictures.decodesStarted(), 4);
}

// Holds the decoding threads until released, so that decodes end together.
class HeldPool {
 public:
  // One waiting job per pool thread leaves no thread free, so decodes requested afterwards queue
  // up. This relies on the pool being otherwise idle.
  HeldPool() {
    for (int i = 0; i < AvatarPictures::pool().maxThreadCount(); ++i) {
      AvatarPictures::pool().start([this] { gate_.acquire(); });
    }
  }
  ~HeldPool() { release(); }
  void release() {
    // The destructor calls this again after an explicit release; the flag keeps the semaphore from
    // getting a second set of permits.
    if (released_) return;
    released_ = true;
    gate_.release(AvatarPictures::pool().maxThreadCount());
  }

 private:
  QSemaphore gate_;
  bool released_ = false;
};

// Decodes that end together are each announced once, each picture kept when it is announced;
// an owner gone while its decodes run is reached by none of them.
TEST(AvatarPictures, DecodesEndingTogetherAreEachAnnouncedOnceAndNoneReachesAGoneOwner) {
  QTemporaryDir dir;
  const QString path = fileWith(dir, "photo.jpg", jpegOf({64, 64}, Qt::green));
  const QStringList keys = {"1", "2", "3", "4", "5", "6"};
  {
    HeldPool held;
    AvatarPictures pictures(16);
    QSignalSpy ready(&pictures, &AvatarPictures::ready);
    QStringList keptWhenAnnounced;
    QObject::connect(&pictures, &AvatarPictures::ready, &pictures, [&](const QString& key) {
      // A slot connected to `ready` may ask for the picture right away, so it must already be
      // stored and no longer count as decoding.
      if (pictures.kept(key) != nullptr && !pictures.decoding(key)) keptWhenAnnounced.push_back(key);
    });
    for (const QString& key : keys) pictures.file(key, path, 32, 1.0);
    // Queued decodes count as running, since none can have begun while the pool is held.
    EXPECT_EQ(pictures.decodesRunning(), keys.size());
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() >= keys.size() && pictures.decodesRunning() == 0; }, 5000));
    QStringList announced;
    for (const auto& args : ready) announced.push_back(args.value(0).toString());
    // Decodes may end in any order. Comparing the sorted list with the keys also catches a key
    // announced twice.
    announced.sort();
    EXPECT_EQ(announced, keys);
    keptWhenAnnounced.sort();
    EXPECT_EQ(keptWhenAnnounced, keys);
    for (const QString& key : keys) EXPECT_FALSE(pictures.file(key, path, 32, 1.0).isNull()) << key.toStdString();
  }
  {
    HeldPool held;
    auto* pictures = new AvatarPictures(16);
    QSignalSpy ready(pictures, &AvatarPictures::ready);
    for (const QString& key : keys) pictures->file(key, path, 32, 1.0);
    // Deleted while the pool is still held, so all six decodes end after their owner is gone.
    delete pictures;
    held.release();
    AvatarPictures::pool().waitForDone();
    // A result posted by a decode would only arrive with the event loop, so posted events are
    // delivered before counting.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ready.count(), 0);
  }
}

// The nice values of this process's threads named `name`.
std::vector<int> niceOfThreads(const QString& name) {
  std::vector<int> values;
  // On Linux each directory here is one thread of the process, and its comm file holds the
  // thread's name, cut to 15 characters.
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    // A thread may end between the listing and this read; it is then skipped.
    if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name) continue;
    // Linux accepts a thread id here and returns that thread's own nice value.
    values.push_back(getpriority(PRIO_PROCESS, static_cast<id_t>(tid.toInt())));
  }
  return values;
}

// A decode runs below the thread that asked for it, which keeps its own priority: on a shared
// core the frames go first.
TEST(AvatarPictures, DecodesRunBelowTheUiThread) {
  QTemporaryDir dir;
  const QString path = fileWith(dir, "photo.jpg", jpegOf({64, 64}, Qt::blue));
  const int own = getpriority(PRIO_PROCESS, 0);
  AvatarPictures pictures(4);
  QSignalSpy ready(&pictures, &AvatarPictures::ready);
  auto ask = [&] { return pictures.file("nice", path, 32, 1.0); };
  (void)ask();
  ASSERT_FALSE(settled(pictures, ready, "nice", ask).isNull());
  const std::vector<int> decoders = niceOfThreads(AvatarPictures::pool().objectName());
  ASSERT_FALSE(decoders.empty());
  // A higher nice value means a lower priority. From 0 a decoder must reach at least 10; from 15
  // the bound is 19, the highest value there is.
  EXPECT_GE(*std::max_element(decoders.begin(), decoders.end()), std::min(19, own + 10));
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own);
}

}  // namespace
}  // namespace norvel
