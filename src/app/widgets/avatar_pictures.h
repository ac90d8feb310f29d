#pragma once

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>
#include <unordered_set>

class QThreadPool;

namespace norvel {

// Round avatar pictures for painted lists, decoded off the UI thread.
//
// `picture` answers at once: the decoded picture when it is in the cache, else a null pixmap,
// after starting the decode on a small pool of background threads (one decode per key at a
// time, however often it is asked for meanwhile). The painter shows what it has until then (a
// minithumbnail, the initials) and repaints on `ready`. A photo file is read straight at the
// size shown; a minithumbnail (TDLib's inline bytes) is scaled up. At most `capacity`
// pictures are kept, the least recently used go first. The decoding threads run ten nice
// steps below the process, so on a shared core a frame is never kept waiting by a decode.
//
// Lives on the UI thread, owned by the delegate that paints with it. Finished decodes are
// handed back through one inbox, collected by one queued call however many ended meanwhile.
// A decode that ends after its owner is gone is dropped; the background threads touch nothing
// but their own copy of the source and the inbox (guarded by its lock).
class AvatarPictures final : public QObject {
  Q_OBJECT

 public:
  explicit AvatarPictures(int capacity, QObject* parent = nullptr);
  ~AvatarPictures() override;

  // The picture of the image file at `path`, `size` px wide and high at `dpr`. A `corner` of
  // 0 or more gives a square with corners of that radius instead of a circle.
  QPixmap file(const QString& key, const QString& path, int size, double dpr, double corner = -1);
  // The picture of a minithumbnail's bytes (Base64 text as TDLib sends it, or raw bytes).
  QPixmap minithumbnail(const QString& key, const QByteArray& data, int size, double dpr, double corner = -1);

  // The picture kept under `key` (a null one: it did not decode), or null when none is kept;
  // counts as a use of it. Lets a painter skip making a source it would not need.
  const QPixmap* kept(const QString& key) { return cache_.object(key); }

  int cached() const { return cache_.count(); }
  // Decodes started since creation, and those not ended yet.
  int decodesStarted() const { return started_; }
  int decodesRunning() const { return static_cast<int>(running_.size()); }
  bool decoding(const QString& key) const { return running_.contains(key); }

  // The pool the decodes run on (for tests that wait for it to go quiet).
  static QThreadPool& pool();

 Q_SIGNALS:
  // A picture asked for under `key` is in the cache (or could not be decoded: `key` then stays
  // away until asked for again).
  void ready(const QString& key);

 private:
  enum class Source { File, Minithumbnail };
  struct Inbox;
  QPixmap lookUp(const QString& key, Source source, const QString& path, const QByteArray& data, int size, double dpr,
                 double corner);
  // Takes the decodes the inbox holds into the cache and announces them.
  void collect();

  std::shared_ptr<Inbox> inbox_;
  QCache<QString, QPixmap> cache_;
  std::unordered_set<QString> running_;
  int started_ = 0;
};

}  // namespace norvel
