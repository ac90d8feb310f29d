/*
 * Hands paint code whatever file or picture is at hand and emits repaintNeeded when a better one
 * arrives. file() keeps one followed entry per file id, shared by the messages that own it, and
 * keepOnly() drops an entry with its last owner. Picture requests go to the cache, and a key still
 * missing is noted in waiting_, so that its ready signal leads to a repaint. Lifted spoilers and
 * requested downloads are kept by message id and trimmed by the same keepOnly() call.
 */
#include "app/features/chat/messages/media_host.h"

#include <QTimer>

#include "app/core/async/debug_log.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

QString miniKey(const td_api::Minithumbnail& mini) {
  // Takes the place of a path in cache keys. Equal bytes give equal keys: 600 bytes that hash to
  // 42 become "mini:42:600".
  return QStringLiteral("mini:%1:%2").arg(qHash(QByteArray::fromStdString(mini.data))).arg(mini.data.size());
}

}  // namespace

MediaHost::MediaHost(ProviderContainer& container, QObject* parent) : QObject(parent), container_(container) {
  try {
    cache_ = container_.read(pictureCacheProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("media: picture cache unavailable: ") + e.what());
  }
  // Covers both a provider that threw and one that gave null, so the methods below can use cache_
  // without a check.
  if (cache_ == nullptr) cache_ = std::make_shared<PictureCache>();
  QObject::connect(cache_.get(), &PictureCache::ready, this, [this](const QString& key) {
    // Erasing the key makes one wait cause one repaint; keys nobody asked for here are ignored.
    if (waiting_.erase(key) > 0) Q_EMIT repaintNeeded();
  });
  try {
    autoDownloadPhotos_ = container_.read(settingsProvider).autoDownloadPhotos;
    settings_ = container_.listen(settingsProvider, [this](const AppSettings& before, const AppSettings& after) {
      autoDownloadPhotos_ = after.autoDownloadPhotos;
      if (!(before.fileGuard == after.fileGuard)) Q_EMIT relayoutNeeded();
      if (before.autoDownloadPhotos != after.autoDownloadPhotos) Q_EMIT repaintNeeded();
    });
  } catch (const std::exception& e) {
    debugLog(std::string("media: settings unavailable: ") + e.what());
  }
}

MediaHost::~MediaHost() = default;

// Follows the file through the downloading or the state-only provider, as entry.download says. The
// callback finds the entry again by id, because keepOnly() may have erased it, and a missing or
// null value leaves the last known file in place.
void MediaHost::watch(std::int32_t id, Followed& entry) {
  const auto& holder = entry.download ? fileProvider(id) : fileStateProvider(id);
  const auto take = [this, id](const AsyncValue<FilePtr>& value) {
    const auto found = files_.find(id);
    if (found == files_.end() || !value.hasValue() || value.value() == nullptr) return;
    found->second.file = value.value();
  };
  try {
    entry.subscription = container_.listen(holder, [this, take](const AsyncValue<FilePtr>&, const AsyncValue<FilePtr>& next) {
      take(next);
      Q_EMIT repaintNeeded();
    });
    // The present value is taken without a repaint signal, since file() returns it to its caller
    // straight away.
    take(container_.read(holder));
  } catch (const std::exception& e) {
    debugLog(std::string("media: file unavailable: ") + e.what());
  }
}

MediaHost::FilePtr MediaHost::file(const FilePtr& given, bool download, std::int64_t owner) {
  if (given == nullptr) return nullptr;
  const auto id = static_cast<std::int32_t>(given->id);
  auto [found, inserted] = files_.try_emplace(id);
  Followed& entry = found->second;
  entry.owners.insert(owner);
  // A file already on disk is only followed: asking TDLib to download it again would be a
  // request for nothing each time a list or a tab shows it anew. Once it is reported gone
  // (the cache was cleaned), the next ask downloads it.
  if (inserted) {
    entry.file = given;
    entry.download = download && !isDownloaded(given.get());
    watch(id, entry);
  } else if (download && !entry.download && !isDownloaded(entry.file != nullptr ? entry.file.get() : given.get())) {
    // The switch goes one way: a later ask without download does not turn a downloading entry back
    // into a watching one.
    entry.download = true;
    watch(id, entry);
  }
  return entry.file != nullptr ? entry.file : given;
}

QImage MediaHost::waitFor(const QString& key, QImage image) {
  // The image argument is computed before this body runs, so contains() sees the cache after the
  // request. A null image under a key it already holds is not waited for.
  if (image.isNull() && !cache_->contains(key)) waiting_.insert(key);
  return image;
}

QImage MediaHost::picture(const QString& path, QSize device) {
  // The key must be built from the same path, size and fit as the request, or the ready signal
  // would not match it.
  return waitFor(PictureCache::keyOf(path, device, PictureCache::Fit::Cover),
                 cache_->picture(path, device, PictureCache::Fit::Cover));
}

QImage MediaHost::cover(const QString& path, QSize device, double dpr) {
  constexpr double kSigma = 18;
  return waitFor(PictureCache::keyOf(path, device, PictureCache::Fit::Cover, kSigma),
                 cache_->blurred(path, device, dpr, kSigma));
}

QImage MediaHost::coverOfMinithumbnail(const td_api::Minithumbnail* mini, QSize device, double dpr) {
  if (mini == nullptr || mini->data.empty()) return {};
  constexpr double kSigma = 18;
  const QString key = miniKey(*mini);
  return waitFor(PictureCache::keyOf(key, device, PictureCache::Fit::Cover, kSigma),
                 cache_->blurredBytes(key, QByteArray::fromStdString(mini->data), device, dpr, kSigma));
}

QImage MediaHost::minithumbnail(const td_api::Minithumbnail* mini) {
  if (mini == nullptr || mini->data.empty()) return {};
  const QString key = miniKey(*mini);
  return waitFor(PictureCache::keyOf(key, {}, PictureCache::Fit::Cover),
                 cache_->minithumbnail(key, QByteArray::fromStdString(mini->data)));
}

bool MediaHost::covered(std::int64_t messageId, bool hasSpoiler) const {
  return hasSpoiler && !lifted_.contains(messageId);
}

void MediaHost::lift(std::int64_t messageId) {
  if (lifted_.insert(messageId).second) Q_EMIT repaintNeeded();
}

void MediaHost::requestDownload(std::int64_t messageId) {
  if (requested_.insert(messageId).second) Q_EMIT repaintNeeded();
}

bool MediaHost::follows(std::int32_t fileId, std::int64_t owner) const {
  const auto found = files_.find(fileId);
  return found != files_.end() && found->second.owners.contains(owner);
}

void MediaHost::requestFrame() {
  // Calls within 16 ms share one timer. The flag is cleared before the signal, so a paint that it
  // triggers can ask for the next frame.
  if (frameAsked_) return;
  frameAsked_ = true;
  constexpr int kFrameMs = 16;
  QTimer::singleShot(kFrameMs, this, [this] {
    frameAsked_ = false;
    Q_EMIT repaintNeeded();
  });
}

// A file owned by messages 1 and 2 survives keepOnly({2}) and goes, with its subscription, at a
// later keepOnly({3}).
void MediaHost::keepOnly(const std::unordered_set<std::int64_t>& messageIds) {
  std::erase_if(lifted_, [&](std::int64_t id) { return !messageIds.contains(id); });
  std::erase_if(requested_, [&](std::int64_t id) { return !messageIds.contains(id); });
  for (auto it = files_.begin(); it != files_.end();) {
    std::erase_if(it->second.owners, [&](std::int64_t id) { return !messageIds.contains(id); });
    it = it->second.owners.empty() ? files_.erase(it) : std::next(it);
  }
}

}  // namespace norvel
