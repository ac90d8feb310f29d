#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/icons.h"

#include <QCache>
#include <QHostAddress>
#include <QList>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QNetworkAccessManager;
class QPainter;
class QNetworkDiskCache;
class QNetworkReply;

namespace norvel {

// The pictures of the maker's server and of https addresses, for the marketplace and the hub.
// Answers are kept on disk in `cacheFolder` (created owner-only) up to `diskBytes`, the oldest
// going first, and decoded pictures in memory up to `memoryBytes`. One request per address at a
// time however many views ask, decoded on a worker thread and scaled down to `largestSide`
// while it is read; an address that is not loadable (see isLoadable) is never
// requested, and a host other than the server's is looked up first and not asked when any of
// its addresses is the local network's (isPrivateNetworkHost). Created on the first read of netImageLoaderProvider and kept for the container's
// life; UI thread only.
//
// Emits `loaded` when a picture arrives and `failed` when one cannot be had (then asked again
// only after `retryAfterMs`, so a view rebuilt in a loop does not hammer the network).
class NetImageLoader final : public QObject {
  Q_OBJECT

 public:
  struct Limits {
    std::int64_t diskBytes = 64LL * 1024 * 1024;
    std::int64_t memoryBytes = 24LL * 1024 * 1024;
    int retryAfterMs = 30000;
    // The largest side a decoded picture keeps; larger ones are scaled down on arrival.
    int largestSide = 1600;
    // Looks up the addresses of a host by name (QHostInfo when empty) and calls `done` on the
    // thread of `context` with them, or with none when the lookup failed.
    std::function<void(const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> done)> resolve;
  };

  // `baseUrl`: the server's address, whose "/media/" pictures load besides https ones.
  NetImageLoader(const QString& cacheFolder, const QString& baseUrl, Limits limits, QObject* parent = nullptr);
  NetImageLoader(const QString& cacheFolder, const QString& baseUrl) : NetImageLoader(cacheFolder, baseUrl, Limits{}) {}

  const QString& baseUrl() const { return baseUrl_; }
  // The address a record's media value loads from: a "/media/" path gets the base address in
  // front, the text is trimmed; empty when it is not loadable.
  QString addressOf(const QString& value) const;
  ~NetImageLoader() override;

  // The decoded picture of `address` when it is in memory; else null, and a load starts when
  // the address is loadable and not already on its way.
  QImage image(const QString& address);
  // The picture whose `loaded` is being emitted, also when it was too large to keep.
  QImage justLoaded(const QString& address);
  // Whether the address is being fetched now.
  bool isPending(const QString& address) const { return pending_.count(address) != 0; }

  // What the loader holds, for the benchmark and the tests.
  std::int64_t memoryBytes() const { return memory_.totalCost(); }
  std::int64_t diskBytes() const;
  int requestsStarted() const { return requestsStarted_; }
  // The addresses being fetched or decoded now.
  std::size_t pendingCount() const { return pending_.size(); }
  const QString& cacheFolder() const { return folder_; }

 Q_SIGNALS:
  void loaded(const QString& address);
  void failed(const QString& address);

 private:
  void request(const QUrl& url, const QString& address);
  void finish(QNetworkReply* reply, const QString& address);
  void settle(const QString& address, QImage picture);

  QString folder_;
  QString baseUrl_;
  Limits limits_;
  QNetworkAccessManager* network_;
  QNetworkDiskCache* disk_;
  QCache<QString, QImage> memory_;
  std::set<QString> pending_;
  std::map<QString, std::int64_t> failedAt_;  // address -> ms since the loader was made
  std::int64_t startedMs_;
  int requestsStarted_ = 0;
  QImage pendingOversize_;
  QString oversizeAddress_;
};

// The loader of the window's container: a folder below the user's cache folder by default, for
// the server of velqApiProvider.
extern const Provider<std::shared_ptr<NetImageLoader>> netImageLoaderProvider;

// A picture of the network filling its box: `fit` Cover crops it to fill, Contain shows it
// whole. Until it is there, and whenever it cannot be loaded, a placeholder stands in its
// place: the hint colour at 12 % with the glyph `placeholderGlyph` centred in the hint colour.
// The address is resolved (a "/media/" path gets the server's base address) and trimmed; one
// that is not loadable shows the placeholder and loads nothing. Reaches the loader through the
// window's AppScope; corner radius 0 unless set.
class NetImage final : public QWidget {
 public:
  enum class Fit { Cover, Contain };

  NetImage(const QString& url, Fit fit, Icon placeholderGlyph, QWidget* parent = nullptr);
  void setUrl(const QString& url);
  void setRadius(double radius);
  // The resolved address, known once the view is in a window; empty when it is not loadable.
  const QString& address() const { return address_; }
  bool showsPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fetch();

  QString url_;
  QString address_;
  Fit fit_;
  Icon glyph_;
  double radius_ = 0;
  QImage picture_;
  QPointer<NetImageLoader> loader_;
  std::shared_ptr<NetImageLoader> keep_;
};

// The server's base address as the window of `context` knows it (its VelqApi), else the build's.
QString serverBaseOf(const QWidget* context);

// Draws `picture` into `box` as NetImage's Cover does (cropped to fill, centred).
void paintCover(QPainter& painter, const QRectF& box, const QImage& picture);

}  // namespace norvel
