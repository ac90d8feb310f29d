/*
 * Supplies painted message bubbles with files, pictures, animations, emoji, outlines and maps, and
 * keeps state per message. A paint asks for what it needs and gets what is there at once, perhaps
 * nothing; when the rest arrives, a signal asks for a repaint and the next paint asks again.
 * Changes that alter a bubble's size go out as sizeChanged or relayoutNeeded instead. Files, emoji
 * and outlines are shared and record the messages that asked for them as owners; keepOnly()
 * removes entries whose last owner has left the list. Providers that throw are logged or ignored,
 * and the host carries on without them.
 */
#include "app/features/messages/media_host.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/live_location.h"
#include "app/state/session/playback.h"
#include "app/state/session/playback_provider.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/emoji_loader.h"
#include "app/widgets/lottie_animation.h"
#include "app/widgets/map_thumbnail.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/sticker_outline.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace norvel {

namespace {

// A minithumbnail has no path to serve as a cache key, so the hash and length of its bytes stand
// in: equal bytes give the same key whichever message carries them.
QString miniKey(const td_api::Minithumbnail& mini) {
  return QStringLiteral("mini:%1:%2").arg(qHash(QByteArray::fromStdString(mini.data))).arg(mini.data.size());
}

}  // namespace

MediaHost::MediaHost(ProviderContainer& container, QObject* parent) : QObject(parent), container_(container) {
  try {
    cache_ = container_.read(pictureCacheProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("media: picture cache unavailable: ") + e.what());
  }
  // From here on cache_ is not null, which waitFor() and the picture methods rely on.
  if (cache_ == nullptr) cache_ = std::make_shared<PictureCache>();
  // The cache reports keys that other users asked for as well; only a key noted in waiting_ causes
  // a repaint here, and just once.
  QObject::connect(cache_.get(), &PictureCache::ready, this, [this](const QString& key) {
    if (waiting_.erase(key) > 0) Q_EMIT repaintNeeded();
  });
  try {
    autoDownloadPhotos_ = container_.read(settingsProvider).autoDownloadPhotos;
    settings_ = container_.listen(settingsProvider, [this](const AppSettings& before, const AppSettings& after) {
      autoDownloadPhotos_ = after.autoDownloadPhotos;
      // A changed file guard needs the bubbles laid out again, while the download setting needs no
      // more than a repaint.
      if (!(before.fileGuard == after.fileGuard)) Q_EMIT relayoutNeeded();
      if (before.autoDownloadPhotos != after.autoDownloadPhotos) Q_EMIT repaintNeeded();
    });
  } catch (const std::exception& e) {
    debugLog(std::string("media: settings unavailable: ") + e.what());
  }
  // A live location reads whether it is being shared when its view is built, so a repaint alone
  // would leave its stop button out of date.
  liveShares_ = LiveLocationService::instance().changes().listen(this, [this](const std::int64_t&) {
    Q_EMIT relayoutNeeded();
  });
  followPlayback();
}

MediaHost::~MediaHost() { QObject::disconnect(position_); }

// Ties the bubbles to the audio player. Without playback the rest of the host still works:
// currentFileId() gives 0 and refollowPosition() does nothing.
void MediaHost::followPlayback() {
  try {
    playback_ = container_.read(homePlaybackProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("media: player unavailable: ") + e.what());
  }
  if (playback_ == nullptr) return;
  // Noted before listening, so that the first change has a previous file to compare with.
  lastCurrent_ = currentFileId();
  nowPlaying_ = playback_->nowPlaying().listen(this, [this](const NowPlayingPtr&) {
    refollowPosition();
    // Going from file 7 to file 9 leaves 7 in `before` and 9 in lastCurrent_; the owners of both
    // are sized again, since one row stops being the current one and the other becomes it.
    const std::int64_t before = std::exchange(lastCurrent_, currentFileId());
    if (before != lastCurrent_) {
      resizeOwnersOf(before);
      resizeOwnersOf(lastCurrent_);
    }
    Q_EMIT repaintNeeded();
  });
  AudioPlayer* player = &playback_->player();
  QObject::connect(player, &AudioPlayer::playingChanged, this, [this] { Q_EMIT repaintNeeded(); });
  QObject::connect(player, &AudioPlayer::processingChanged, this, [this] {
    // A loaded file tells its duration, which a row without one of its own shows.
    resizeOwnersOf(currentFileId());
    Q_EMIT repaintNeeded();
  });
  refollowPosition();
}

// Zero means that nothing is playing; resizeOwnersOf() ignores it.
std::int64_t MediaHost::currentFileId() const {
  if (playback_ == nullptr) return 0;
  const NowPlayingPtr& now = playback_->nowPlaying().value();
  return now != nullptr ? now->fileId : 0;
}

void MediaHost::resizeOwnersOf(std::int64_t fileId) {
  if (fileId == 0) return;
  const auto found = files_.find(static_cast<std::int32_t>(fileId));
  if (found == files_.end()) return;
  // A copy: a rebuilt bubble may follow its files again.
  const std::unordered_set<std::int64_t> owners = found->second.owners;
  for (const std::int64_t owner : owners) Q_EMIT sizeChanged(owner);
}

// Follows the position and speed just while the playing file is among files_, so that playback of
// something this list does not show causes no steady repaints. It must run again whenever the
// playing file or files_ changes: the playback listener, file() and keepOnly() do that.
void MediaHost::refollowPosition() {
  if (playback_ == nullptr) return;
  const NowPlayingPtr& now = playback_->nowPlaying().value();
  const bool shown = now != nullptr && files_.contains(static_cast<std::int32_t>(now->fileId));
  // Without this check a repeated call would connect a second time and the earlier connection
  // would be lost from position_.
  if (shown == positionFollowed_) return;
  positionFollowed_ = shown;
  if (shown) {
    position_ =
        QObject::connect(&playback_->player(), &AudioPlayer::positionChanged, this, [this] { Q_EMIT repaintNeeded(); });
    speed_ = playback_->speed().listen(this, [this](const double&) { Q_EMIT repaintNeeded(); });
  } else {
    QObject::disconnect(position_);
    speed_.cancel();
  }
}

namespace {

// How often the players are checked for rows no longer painted.
constexpr int kSweepMs = 250;

// Takes its arguments by value because they must outlive the caller while the load is suspended.
QCoro::Task<void> loadMap(QPointer<MediaHost> host, std::shared_ptr<TelegramAccount> account, QString key,
                          double latitude, double longitude, int width, int height, int zoom,
                          std::map<QString, QString>* maps) {
  auto loading = loadMapThumbnail(std::move(account), latitude, longitude, width, height, zoom);
  const std::optional<QString> path = co_await loading;
  // `maps` points into the host, so the host is checked before it is touched. Without a path the
  // empty entry made by mapPicture() stays.
  if (host.isNull() || !path) co_return;
  (*maps)[key] = *path;
  Q_EMIT host->repaintNeeded();
}

}  // namespace

// Players are kept per owner and path, so the same animation in two messages has two players, each
// with its own size and frame signal. Call it from each paint: that is what keeps the player
// shown.
LottiePlayer* MediaHost::lottie(std::int64_t owner, const QString& path, QSize device, bool repeat, bool playing) {
  Player& entry = players_[{owner, path}];
  if (entry.player == nullptr) {
    entry.player = new LottiePlayer(path, this);
    QObject::connect(entry.player, &LottiePlayer::frameReady, this, [this, owner] { Q_EMIT frameReady(owner); });
    QObject::connect(entry.player, &LottiePlayer::failed, this, [this] { Q_EMIT repaintNeeded(); });
    // The check keeps the timeout from being connected again while the timer runs.
    if (!sweep_.isActive()) {
      sweep_.setInterval(kSweepMs);
      QObject::connect(&sweep_, &QTimer::timeout, this, [this] { sweepPlayers(); });
      sweep_.start();
    }
  }
  // Cleared by each sweep; a player found without it has not been asked for since the previous
  // one.
  entry.asked = true;
  entry.player->setSize(device);
  entry.player->setLooping(repeat);
  entry.player->setPlaying(playing);
  entry.player->setShown(true);
  return entry.player;
}

LottiePlayer* MediaHost::findLottie(std::int64_t owner, const QString& path) const {
  const auto found = players_.find({owner, path});
  return found != players_.end() ? found->second.player : nullptr;
}

// Hides players whose rows are no longer painted. A row painted shortly before a sweep is spared
// by it and has its mark cleared; if no paint asks for it in the next 250 ms, the following sweep
// hides its player. Once none is shown, the sweep stops asking for repaints.
void MediaHost::sweepPlayers() {
  bool anyShown = false;
  for (auto& [key, entry] : players_) {
    if (!entry.asked) entry.player->setShown(false);
    anyShown = anyShown || entry.player->isShown();
    entry.asked = false;
  }
  // The rows still on screen paint again before the next sweep and so stay shown.
  if (anyShown) Q_EMIT repaintNeeded();
}

// The first ask for an id subscribes to its sticker; later ones use the stored sticker and add
// their owner. The result is null until the sticker and its file are there, or when the device
// size is empty.
QImage MediaHost::customEmoji(std::int64_t owner, std::int64_t id, QSize device) {
  auto [found, inserted] = emoji_.try_emplace(id);
  found->second.owners.insert(owner);
  if (inserted) {
    const auto take = [this, id](const AsyncValue<td_api::TdObjectPtr>& value) {
      // Looked up again by id, because keepOnly() may have erased the entry.
      const auto it = emoji_.find(id);
      if (it == emoji_.end() || !value.hasValue()) return;
      it->second.sticker = td_api::as<td_api::Sticker>(value.value());
    };
    try {
      // A failure met by an earlier list is asked again, once, for this one.
      forgetFailedEmoji(container_, id);
      found->second.subscription =
          container_.listen(customEmojiProvider(id), [this, take](const auto&, const auto& next) {
            take(next);
            Q_EMIT repaintNeeded();
          });
      // A sticker that is already loaded is taken now, so this very paint can use it.
      take(container_.read(customEmojiProvider(id)));
    } catch (const std::exception& e) {
      debugLog(std::string("media: custom emoji unavailable: ") + e.what());
    }
  }
  const std::shared_ptr<const td_api::Sticker> sticker = found->second.sticker;
  if (sticker == nullptr || device.isEmpty()) return {};
  const auto onDisk = [](const FilePtr& file) {
    return file != nullptr && file->local != nullptr && file->local->isDownloadingCompleted &&
           !file->local->path.empty();
  };
  const td_api::StickerFormat* format = sticker->format.get();
  QImage image;
  if (format != nullptr && format->getId() == td_api::StickerFormatTgs::ID && sticker->sticker != nullptr) {
    const FilePtr live = file(sticker->sticker, true, owner);
    if (onDisk(live)) {
      bool animated = true;
      try {
        animated = container_.read(motionProvider).stickers;
      } catch (const std::exception&) {
        // Emoji move when the motion setting cannot be read.
        animated = true;
      }
      const LottiePlayer* player = lottie(owner, QString::fromStdString(live->local->path), device, true, animated);
      if (!player->hasFailed()) image = player->frame();
    }
  } else if (format != nullptr && format->getId() == td_api::StickerFormatWebp::ID && sticker->sticker != nullptr) {
    const FilePtr live = file(sticker->sticker, true, owner);
    if (onDisk(live)) image = picture(QString::fromStdString(live->local->path), device);
  } else if (sticker->thumbnail != nullptr && sticker->thumbnail->file != nullptr) {
    // A video emoji shows its still thumbnail.
    const td_api::ThumbnailFormat* thumb = sticker->thumbnail->format.get();
    // A thumbnail without a stated format counts as still. The animated formats are not requested
    // at all, so such an emoji gives no image.
    const bool still = thumb == nullptr || (thumb->getId() != td_api::ThumbnailFormatTgs::ID &&
                                            thumb->getId() != td_api::ThumbnailFormatWebm::ID &&
                                            thumb->getId() != td_api::ThumbnailFormatMpeg4::ID);
    const FilePtr live = still ? file(sticker->thumbnail->file, true, owner) : nullptr;
    if (onDisk(live)) image = picture(QString::fromStdString(live->local->path), device);
  }
  if (!image.isNull()) picturedEmoji_.insert(id);
  return image;
}

// Emits sizeChanged from the event loop instead of inside the caller. Several calls for one owner
// before that turn give a single signal.
void MediaHost::rebuildLater(std::int64_t owner) {
  if (!rebuilds_.insert(owner).second) return;
  QTimer::singleShot(0, this, [this, owner] {
    // Erased before the signal, so that a handler can ask for another rebuild of the same owner.
    rebuilds_.erase(owner);
    Q_EMIT sizeChanged(owner);
  });
}

std::shared_ptr<TelegramAccount> MediaHost::account() const {
  try {
    return container_.read(accountProvider);
  } catch (const std::exception&) {
    return nullptr;
  }
}

PaintedAvatars* MediaHost::avatars() {
  if (avatars_ == nullptr) avatars_ = new PaintedAvatars([this] { Q_EMIT repaintNeeded(); }, this);
  return avatars_;
}

// Empty until the outline is known. Since `entry` refers to the stored value, an outline read just
// below is already returned by this first call.
QPainterPath MediaHost::stickerOutline(std::int32_t fileId, std::int64_t owner) {
  auto [found, inserted] = outlines_.try_emplace(fileId);
  Outline& entry = found->second;
  entry.owners.insert(owner);
  if (inserted) {
    const auto take = [this, fileId](const AsyncValue<std::shared_ptr<const td_api::Outline>>& value) {
      const auto it = outlines_.find(fileId);
      if (it == outlines_.end() || !value.hasValue() || value.value() == nullptr) return;
      it->second.path = outlinePath(*value.value());
    };
    try {
      entry.subscription =
          container_.listen(stickerOutlineProvider(fileId), [this, take](const auto&, const auto& next) {
            take(next);
            Q_EMIT repaintNeeded();
          });
      take(container_.read(stickerOutlineProvider(fileId)));
    } catch (const std::exception& e) {
      debugLog(std::string("media: sticker outline unavailable: ") + e.what());
    }
  }
  return entry.path;
}

QString MediaHost::mapPicture(double latitude, double longitude, int width, int height, int zoom) {
  // Seventeen significant digits identify a double exactly, so two different points cannot share a
  // key.
  const QString key = QStringLiteral("%1,%2,%3,%4,%5")
                          .arg(latitude, 0, 'g', 17)
                          .arg(longitude, 0, 'g', 17)
                          .arg(width)
                          .arg(height)
                          .arg(zoom);
  const auto found = maps_.find(key);
  if (found != maps_.end()) return found->second;
  // The empty entry marks the map as asked for; without it each repaint during the load would
  // start another one.
  maps_.emplace(key, QString());
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("media: map picture: no account: ") + e.what());
    return {};
  }
  if (account == nullptr) return {};
  spawn(loadMap(QPointer<MediaHost>(this), std::move(account), key, latitude, longitude, width, height, zoom, &maps_),
        "map picture");
  return {};
}

// Follows a file through one of two providers, chosen by entry.download. When file() calls it a
// second time for the same entry, the new subscription takes the place of the old one.
void MediaHost::watch(std::int32_t id, Followed& entry) {
  const auto& holder = entry.download ? fileProvider(id) : fileStateProvider(id);
  const auto take = [this, id](const AsyncValue<FilePtr>& value) {
    const auto found = files_.find(id);
    // An update without a value leaves the last known file in place instead of clearing it.
    if (found == files_.end() || !value.hasValue() || value.value() == nullptr) return;
    found->second.file = value.value();
  };
  try {
    entry.subscription =
        container_.listen(holder, [this, take](const AsyncValue<FilePtr>&, const AsyncValue<FilePtr>& next) {
          take(next);
          Q_EMIT repaintNeeded();
        });
    take(container_.read(holder));
  } catch (const std::exception& e) {
    debugLog(std::string("media: file unavailable: ") + e.what());
  }
}

// Returns the newest known state of the file, or `given` when none is stored, and makes `owner`
// one of its owners. Example: a file on disk asked for with `download` starts out merely followed;
// when an update reports it gone, the next such ask sets entry.download and watches it through
// fileProvider.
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
    // The file just added may be the one playing, whose position was not followed until now.
    if (playback_ != nullptr && !positionFollowed_) refollowPosition();
  } else if (download && !entry.download && !isDownloaded(entry.file != nullptr ? entry.file.get() : given.get())) {
    entry.download = true;
    watch(id, entry);
  }
  return entry.file != nullptr ? entry.file : given;
}

// Notes the key of a picture that is still to come, so that the cache's ready signal repaints.
// `key` must equal the one the cache reports. The image was already requested when this runs, so a
// null image whose key the cache contains is not waited for.
QImage MediaHost::waitFor(const QString& key, QImage image) {
  if (image.isNull() && !cache_->contains(key)) waiting_.insert(key);
  return image;
}

QImage MediaHost::picture(const QString& path, QSize device) {
  return waitFor(PictureCache::keyOf(path, device, PictureCache::Fit::Cover),
                 cache_->picture(path, device, PictureCache::Fit::Cover));
}

QImage MediaHost::cover(const QString& path, QSize device, double dpr) {
  // The same value goes into the key and the blur; if they differed, the key waited for would not
  // be the one reported.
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
  // The key holds an empty size, so one decoded picture serves bubbles of any size.
  return waitFor(PictureCache::keyOf(key, {}, PictureCache::Fit::Cover),
                 cache_->minithumbnail(key, QByteArray::fromStdString(mini->data)));
}

// A spoiler covers its message until lift() was called for it; keepOnly() forgets that for
// messages that left.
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

// Asks for one more repaint in about 16 ms, roughly 60 a second. Any number of calls until then
// share it.
void MediaHost::requestFrame() {
  if (frameAsked_) return;
  frameAsked_ = true;
  constexpr int kFrameMs = 16;
  QTimer::singleShot(kFrameMs, this, [this] {
    // Cleared before the signal, so that a paint it sets off can ask for the following frame.
    frameAsked_ = false;
    Q_EMIT repaintNeeded();
  });
}

QObject* MediaHost::state(std::int64_t messageId) const {
  const auto found = states_.find(messageId);
  return found != states_.end() ? found->second : nullptr;
}

// Takes ownership of `state`. The previous object is deleted later rather than at once, as it may
// be in the middle of a call; setting the same object again keeps it.
void MediaHost::setState(std::int64_t messageId, QObject* state) {
  if (QObject* old = std::exchange(states_[messageId], state); old != nullptr && old != state) old->deleteLater();
  if (state != nullptr) state->setParent(this);
}

// Call it with the ids of the messages still in the list. States, lifted spoilers, requested
// downloads, poll answers and players belong to one message and go with it; emoji, outlines and
// files go with their last owner.
void MediaHost::keepOnly(const std::unordered_set<std::int64_t>& messageIds) {
  for (auto it = states_.begin(); it != states_.end();) {
    if (messageIds.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second != nullptr) it->second->deleteLater();
    it = states_.erase(it);
  }
  std::erase_if(lifted_, [&](std::int64_t id) { return !messageIds.contains(id); });
  std::erase_if(requested_, [&](std::int64_t id) { return !messageIds.contains(id); });
  pollAnswers_.keepOnly(messageIds);
  for (auto it = players_.begin(); it != players_.end();) {
    if (messageIds.contains(it->first.first)) {
      ++it;
      continue;
    }
    delete it->second.player;
    it = players_.erase(it);
  }
  for (auto it = emoji_.begin(); it != emoji_.end();) {
    // An emoji used by messages 5 and 8 keeps its entry while either is left. When both are gone
    // the entry is erased, and its subscription with it.
    std::erase_if(it->second.owners, [&](std::int64_t id) { return !messageIds.contains(id); });
    it = it->second.owners.empty() ? emoji_.erase(it) : std::next(it);
  }
  for (auto it = outlines_.begin(); it != outlines_.end();) {
    std::erase_if(it->second.owners, [&](std::int64_t id) { return !messageIds.contains(id); });
    it = it->second.owners.empty() ? outlines_.erase(it) : std::next(it);
  }
  for (auto it = files_.begin(); it != files_.end();) {
    std::erase_if(it->second.owners, [&](std::int64_t id) { return !messageIds.contains(id); });
    it = it->second.owners.empty() ? files_.erase(it) : std::next(it);
  }
  // Last, because the playing file may have been among those just erased, and then its position
  // need not be followed any more.
  refollowPosition();
}

}  // namespace norvel

#include "moc_media_host.cpp"
