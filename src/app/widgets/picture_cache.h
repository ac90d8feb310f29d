#pragma once

#include "app/state/holder_container.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <unordered_set>

class QThreadPool;

namespace norvel {

// The decoded pictures of the program's image files, read at the size they are shown.
//
// `picture` answers at once: the picture when it is in the cache, else a null image, after
// starting its decode on a small pool of background threads (one decode per key at a time,
// however often it is asked for meanwhile); `ready` says when it is there. A file is measured
// first (QImageReader::size) and read straight at the device size of its box (JPEG decodes at
// a fraction of its size for free; other formats are scaled on the background thread), never
// larger than it is. `blurred` is the same picture read small and covered by a Gaussian blur of
// `sigma` logical pixels: the spoiler cover, computed once per picture. Minithumbnails (TDLib's
// inline bytes) go the same way under a key of the caller's.
//
// The cache is an LRU of at most `budget` bytes of pixels, keyed by (source, size, fit, blur);
// the least recently used go first. Lives on the UI thread; a decode that ends after the cache
// is gone is dropped, and the background threads touch nothing but their own copy of the
// source.
class PictureCache final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kDefaultBudget = 64LL * 1024 * 1024;

  enum class Fit { Cover, Contain, Fill };

  explicit PictureCache(qint64 budget = kDefaultBudget, QObject* parent = nullptr);
  ~PictureCache() override;

  // The picture of the image file at `path` for a box of `device` pixels.
  QImage picture(const QString& path, QSize device, Fit fit = Fit::Cover);
  // The spoiler cover of the file at `path` for a box of `device` pixels at `dpr`.
  QImage blurred(const QString& path, QSize device, double dpr, double sigma);
  // The spoiler cover of a minithumbnail's bytes (Base64 text as TDLib sends it, or raw bytes).
  QImage blurredBytes(const QString& key, const QByteArray& data, QSize device, double dpr, double sigma);

  // A minithumbnail's bytes at their own size.
  QImage minithumbnail(const QString& key, const QByteArray& data);

  // The key a picture is kept and announced under.
  static QString keyOf(const QString& source, QSize device, Fit fit, double sigma = 0);

  qint64 bytesUsed() const { return cache_.totalCost(); }
  qint64 budget() const { return cache_.maxCost(); }
  int cached() const { return cache_.count(); }
  bool contains(const QString& key) const { return cache_.contains(key); }
  int decodesStarted() const { return started_; }
  int decodesRunning() const { return static_cast<int>(running_.size()); }

  // Decodes that ran on the application's own thread since the process started: none should.
  static int uiThreadDecodes();
  // The pool the decodes run on (for tests and benchmarks that wait for it to go quiet).
  static QThreadPool& pool();

  // Decodes the file at `path` for `device` pixels now, on the calling thread (the background
  // work of `picture`; a still image or the first frame of a Lottie animation).
  static QImage decodeScaled(const QString& path, QSize device, Fit fit);
  // A Gaussian blur of `sigma` pixels in both directions; the edges repeat the border pixels.
  static QImage gaussianBlur(const QImage& image, double sigma);

 Q_SIGNALS:
  // The picture asked for under `key` is in the cache (a null one when it did not decode:
  // the key then stays null until it falls out of the cache).
  void ready(const QString& key);

 private:
  template <typename Work>
  QImage lookUp(const QString& key, Work work);

  QCache<QString, QImage> cache_;
  std::unordered_set<QString> running_;
  int started_ = 0;
};

// The program's one picture cache.
extern const Provider<std::shared_ptr<PictureCache>> pictureCacheProvider;

// What one decode of a picture may take whole, in megabytes (QImageReader's allocation limit).
inline constexpr int kDecodeLimitMb = 256;

}  // namespace norvel
