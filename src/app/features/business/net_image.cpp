/*
 * Fetches pictures from the network, decodes them off the UI thread and paints them in widgets. A
 * view asks image for its address: a picture in memory comes back at once, otherwise a load may
 * start, passing through request, finish and a decoding worker to settle, which emits loaded or
 * failed. The view collects its picture with justLoaded during that signal. The pending set spans
 * lookup, transfer and decoding, so views that share an address share one load.
 */
#include "app/features/business/net_image.h"

#include "app/core/api/market_models.h"
#include "app/core/api/velq_api.h"
#include "app/features/business/business_widgets.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/thread_pools.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace norvel {

namespace {

// A picture larger than this is not a picture of a banner or a shop: the transfer is cut.
constexpr qint64 kLargestAnswer = 16LL * 1024 * 1024;
constexpr int kTransferTimeoutMs = 15000;

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QThreadPool* decodePool() {
  static QThreadPool* pool = lastingPool(2, QStringLiteral("net-image-decode"));
  return pool;
}

QImage decode(const QByteArray& bytes, int largestSide) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // With largestSide 1600, a 4000 x 3000 picture is read as 1600 x 1200. When the format does not
  // report its size, the size is invalid and the picture is read at full size.
  if (size.isValid() && std::max(size.width(), size.height()) > largestSide) {
    reader.setScaledSize(size.scaled(largestSide, largestSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  // Qt's raster painting is fastest with these two formats. Converting here, on the worker, spares
  // a conversion at each paint.
  if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied &&
      image.format() != QImage::Format_RGB32) {
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  }
  return image;
}

}  // namespace

NetImageLoader::NetImageLoader(const QString& cacheFolder, const QString& baseUrl, Limits limits, QObject* parent)
    : QObject(parent),
      folder_(cacheFolder),
      baseUrl_(baseUrl),
      limits_(limits),
      network_(new QNetworkAccessManager(this)),
      disk_(new QNetworkDiskCache(this)),
      startedMs_(nowMs()) {
  QDir().mkpath(folder_);
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  disk_->setCacheDirectory(folder_);
  disk_->setMaximumCacheSize(limits_.diskBytes);
  network_->setCache(disk_);
  // QCache starts with a maximum cost of 100. Costs here are bytes, so without this line hardly a
  // picture would fit.
  memory_.setMaxCost(static_cast<qsizetype>(limits_.memoryBytes));
}

NetImageLoader::~NetImageLoader() = default;

std::int64_t NetImageLoader::diskBytes() const { return disk_->cacheSize(); }

QString NetImageLoader::addressOf(const QString& value) const {
  const QString resolved = resolveMediaUrl(value.trimmed(), baseUrl_);
  return isLoadable(resolved, baseUrl_) ? resolved : QString();
}

QImage NetImageLoader::image(const QString& address) {
  if (const QImage* held = memory_.object(address)) return *held;
  if (address.isEmpty() || !isLoadable(address, baseUrl_) || pending_.count(address) != 0) return {};
  const auto failed = failedAt_.find(address);
  // A failure holds the address back for retryAfterMs: with the default 30000, one that failed at
  // 12000 is refused until 42000, both counted from startedMs_.
  if (failed != failedAt_.end() && nowMs() - startedMs_ - failed->second < limits_.retryAfterMs) return {};
  const QUrl url(address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"https" && scheme != u"http")) return {};
  const QString host = url.host();
  // The configured server is where it is; any other host by name must not answer from the
  // local network (a name of the outside that points inside).
  if (host.compare(QUrl(baseUrl_).host(), Qt::CaseInsensitive) == 0 || !QHostAddress(host).isNull()) {
    request(url, address);
    return {};
  }
  // Marked before the lookup starts, because a second view may ask while the answer is on its way.
  // When done removes the mark, request sets it again.
  pending_.insert(address);
  const auto done = [this, url, address](const QList<QHostAddress>& answers) {
    const bool inside = std::any_of(answers.begin(), answers.end(),
                                    [](const QHostAddress& a) { return isPrivateNetworkHost(a.toString()); });
    // One local address among several is enough to refuse the host. A failed lookup arrives as an
    // empty list and is refused the same way.
    if (answers.isEmpty() || inside) {
      settle(address, QImage());
    } else {
      pending_.erase(address);
      request(url, address);
    }
  };
  if (limits_.resolve) {
    limits_.resolve(host, this, done);
  } else {
    QHostInfo::lookupHost(host, this, [done](const QHostInfo& info) {
      done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
  }
  return {};
}

void NetImageLoader::request(const QUrl& url, const QString& address) {
  QNetworkRequest request(url);
  // PreferCache takes a stored answer even when it has expired, and goes to the network when there
  // is none.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  // Every hop of a redirect must be loadable itself, so a permitted host cannot send the
  // request on to another one or into the local network.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setTransferTimeout(kTransferTimeoutMs);
  QNetworkReply* reply = network_->get(request);
  ++requestsStarted_;
  pending_.insert(address);
  // total is -1 when the server announces no length, so the bytes received are checked as well. An
  // aborted reply still emits finished, and the load then settles as failed.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if (received > kLargestAnswer || total > kLargestAnswer) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, baseUrl = baseUrl_](const QUrl& next) {
    if (isLoadable(next.toString(QUrl::FullyEncoded), baseUrl)) {
      Q_EMIT reply->redirectAllowed();
    } else {
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, address] { finish(reply, address); });
}

void NetImageLoader::finish(QNetworkReply* reply, const QString& address) {
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    settle(address, QImage());
    return;
  }
  // Decoding a large picture takes longer than a frame: it runs on a worker, and the answer
  // comes back to this thread (dropped when the loader is gone by then).
  const int largestSide = limits_.largestSide;
  auto* watcher = new QFutureWatcher<QImage>(this);
  QObject::connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, address] {
    watcher->deleteLater();
    settle(address, watcher->result());
  });
  // The future is set after the connection, so finished cannot be missed. The worker holds the
  // bytes and the limit but no pointer to the loader, so it can outlive it.
  watcher->setFuture(
      QtConcurrent::run(decodePool(), [bytes = reply->readAll(), largestSide] { return decode(bytes, largestSide); }));
}

// Ends a load, whether the lookup, the transfer or the decoding decided it. The records are
// updated before the signal goes out, so a slot that calls image again after a failure is held
// back instead of starting another request.
void NetImageLoader::settle(const QString& address, QImage picture) {
  pending_.erase(address);
  if (picture.isNull()) {
    failedAt_[address] = nowMs() - startedMs_;
    Q_EMIT failed(address);
    return;
  }
  failedAt_.erase(address);
  const auto cost = static_cast<qsizetype>(picture.sizeInBytes());
  // A picture larger than the whole memory budget is shown once and not kept.
  if (cost <= memory_.maxCost()) {
    // The cache owns the copy and drops the least recently used entries to make room. A 1600 x
    // 1200 picture costs 7,680,000 bytes, so the default 24 MiB holds three of them.
    memory_.insert(address, new QImage(std::move(picture)), cost);
  } else {
    pendingOversize_ = std::move(picture);
    oversizeAddress_ = address;
  }
  // Directly connected slots run inside this emit, so an oversize picture has to stay available
  // just until it returns; views keep their own copy.
  Q_EMIT loaded(address);
  pendingOversize_ = QImage();
  oversizeAddress_.clear();
}

QImage NetImageLoader::justLoaded(const QString& address) {
  if (const QImage* held = memory_.object(address)) return *held;
  if (address == oversizeAddress_) return pendingOversize_;
  return {};
}

const Provider<std::shared_ptr<NetImageLoader>> netImageLoaderProvider(
    "netImageLoaderProvider", [](Ref& ref) -> std::shared_ptr<NetImageLoader> {
      const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
      QString base = apiBaseUrl();
      try {
        if (const std::shared_ptr<VelqApi> api = ref.read(velqApiProvider)) base = api->baseUrl();
      } catch (...) {
        // No client in this container: the build's address.
      }
      // A loader keeps the base address it is made with.
      return std::make_shared<NetImageLoader>(QDir(folder).filePath(QStringLiteral("net_images")), base);
    });

QString serverBaseOf(const QWidget* context) {
  if (AppScope* scope = AppScope::of(context)) {
    try {
      if (const std::shared_ptr<VelqApi> api = scope->container().read(velqApiProvider)) return api->baseUrl();
    } catch (...) {
      // No client in this window.
    }
  }
  return apiBaseUrl();
}

// ---- the view -------------------------------------------------------------------------------

NetImage::NetImage(const QString& url, Fit fit, Icon placeholderGlyph, QWidget* parent)
    : QWidget(parent), fit_(fit), glyph_(placeholderGlyph) {
  setObjectName(QStringLiteral("net_image"));
  url_ = url;
}

// The same url keeps its picture, or, while no loader is known yet, just tries to fetch. The same
// url with a loader but no picture goes through the full reset, as a new one does.
void NetImage::setUrl(const QString& url) {
  if (url == url_ && (loader_ == nullptr || !picture_.isNull())) {
    if (isVisible()) fetch();
    return;
  }
  url_ = url;
  address_ = loader_ ? loader_->addressOf(url_) : QString();
  picture_ = QImage();
  update();
  if (isVisible()) fetch();
}

void NetImage::setRadius(double radius) {
  radius_ = radius;
  update();
}

void NetImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each show asks again, which gives a failed address another try once its waiting time is over.
  fetch();
}

void NetImage::fetch() {
  if (!picture_.isNull()) return;
  if (!loader_) {
    AppScope* scope = AppScope::of(this);
    if (scope == nullptr) return;
    try {
      keep_ = scope->container().read(netImageLoaderProvider);
    } catch (...) {
      return;  // no loader in this window: the placeholder stays
    }
    loader_ = keep_.get();
    if (!loader_) return;
    // The loader announces pictures for all views, so each compares the address. This also drops a
    // late answer for a url the view has since replaced.
    QObject::connect(loader_, &NetImageLoader::loaded, this, [this](const QString& address) {
      if (address != address_ || !loader_) return;
      picture_ = loader_->justLoaded(address);
      update();
    });
    address_ = loader_->addressOf(url_);
  }
  if (address_.isEmpty()) return;
  picture_ = loader_->image(address_);
  if (!picture_.isNull()) update();
}

void paintCover(QPainter& painter, const QRectF& box, const QImage& picture) {
  if (picture.isNull() || box.isEmpty()) return;
  const QSizeF source = picture.size();
  // The larger ratio fills the box, and the crop is worked out in picture pixels. A 400 x 400
  // picture in a 200 x 100 box gives scale 0.5, so the 400 x 200 part starting at (0, 100) is
  // drawn.
  const double scale = std::max(box.width() / source.width(), box.height() / source.height());
  const QSizeF shown(box.width() / scale, box.height() / scale);
  const QRectF from((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
                    shown.height());
  painter.drawImage(box, picture, from);
}

void NetImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  if (radius_ > 0) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius_, radius_);
    p.setClipPath(clip);
  }
  if (picture_.isNull()) {
    const QColor hint = themeOf(this).hint;
    QColor fill = hint;
    fill.setAlphaF(0.12);
    p.fillRect(box, fill);
    // A shorter side of 100 gives a glyph of 40, while 20 is raised to 12 and 200 is held at 48.
    const double side = std::clamp(std::min(box.width(), box.height()) * 0.4, 12.0, 48.0);
    paintGlyph(p, glyph_, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), hint);
    return;
  }
  if (fit_ == Fit::Cover) {
    paintCover(p, box, picture_);
    return;
  }
  // A 400 x 200 picture in a 100 x 100 box is drawn 100 x 50, starting 25 below the top. Smaller
  // pictures are enlarged in the same way.
  const QSizeF shown = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
  p.drawImage(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                     shown.height()),
              picture_);
}

}  // namespace norvel

#include "moc_net_image.cpp"
