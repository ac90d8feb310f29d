#pragma once

#include "app/core/async/subscription.h"
#include "app/features/messages/pending_poll_answers.h"
#include "app/state/holder_container.h"
#include "app/widgets/picture_cache.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace norvel {

class Playback;
class LottiePlayer;
class PaintedAvatars;
class TelegramAccount;

// What the painted media views of one message list share while they paint and take taps: the
// live state of the files they show (each file followed once, through fileProvider when it is
// to be downloaded, else fileStateProvider), their decoded pictures and spoiler covers from the
// program's PictureCache, and the state each message's media keeps between rebuilds of its
// bubble (a spoiler lifted, a download asked for). The views are plain values rebuilt at will;
// what they must not forget lives here, per message, until the message leaves the list.
//
// Owned by the list's delegate; UI thread. Emits `repaintNeeded` when something a view paints
// arrived (a file update, a decoded picture) and `relayoutNeeded` when the settings that decide
// which view a message gets changed (the file guard).
class MediaHost final : public QObject {
  Q_OBJECT

 public:
  using FilePtr = std::shared_ptr<const td_api::File>;

  explicit MediaHost(ProviderContainer& container, QObject* parent = nullptr);
  ~MediaHost() override;

  ProviderContainer& container() const { return container_; }

  // The newest state of `given` known to the list, followed from now on for `owner` (a message
  // id). With `download` the file is fetched (priority 16) if it is not complete; a file first
  // followed without it is fetched from the first call that asks.
  FilePtr file(const FilePtr& given, bool download, std::int64_t owner);

  // The picture of a local file at `device` pixels, or null until it is decoded (a repaint
  // follows); the spoiler cover of a file or of a minithumbnail likewise.
  QImage picture(const QString& path, QSize device);
  QImage cover(const QString& path, QSize device, double dpr);
  QImage coverOfMinithumbnail(const td_api::Minithumbnail* minithumbnail, QSize device, double dpr);
  // A minithumbnail at its own size (a few dozen pixels), decoded off the UI thread too.
  QImage minithumbnail(const td_api::Minithumbnail* minithumbnail);

  // The spoiler of a message's media: covered while it has one and no tap lifted it.
  bool covered(std::int64_t messageId, bool hasSpoiler) const;
  void lift(std::int64_t messageId);
  // The user asked to load the photo of a message that is not downloaded automatically.
  bool downloadRequested(std::int64_t messageId) const { return requested_.contains(messageId); }
  void requestDownload(std::int64_t messageId);

  // Whether the list still follows `fileId` for the message `owner` (it still shows the row).
  bool follows(std::int32_t fileId, std::int64_t owner) const;
  // Asks for one more repaint in a frame's time (a ring that turns while it is painted).
  void requestFrame();

  // A state object a message's media keeps across rebuilds of its bubble (a video note's sound
  // playback): owned here, dropped with the message.
  QObject* state(std::int64_t messageId) const;
  void setState(std::int64_t messageId, QObject* state);

  // Forgets the states and file watches of messages not in `messageIds`.
  void keepOnly(const std::unordered_set<std::int64_t>& messageIds);

  // The program's audio player, or null in a window without one. The voice and music rows read
  // it; the list repaints when its current item or its state changes, and on its position and
  // speed changes only while the current item is a file this list shows (a chat scrolled past
  // a playing track repaints nothing for its ticks).
  Playback* playback() const { return playback_; }
  // Whether the player's position and speed are followed now (the current file is shown here).
  bool followsPlayback() const { return positionFollowed_; }
  // The file id of the player's current item; 0 when nothing is current or there is no player.
  std::int64_t currentFileId() const;
  // The player of the animated sticker file at `path` for the message `owner`, its frames at
  // `device` pixels, looping with `repeat`, moving while `playing`; made on the first ask. Asking
  // counts as being shown: a player not asked for during a sweep (its row was not painted) is
  // hidden and stops. Its frames repaint the owner's row (`frameReady`).
  LottiePlayer* lottie(std::int64_t owner, const QString& path, QSize device, bool repeat, bool playing);
  LottiePlayer* findLottie(std::int64_t owner, const QString& path) const;
  int lottiePlayers() const { return static_cast<int>(players_.size()); }
  // The outline of a sticker file for `owner`, asked once; empty until TDLib gave one.
  QPainterPath stickerOutline(std::int32_t fileId, std::int64_t owner);
  // The local file of the map picture of a point, loaded once per point and size; empty until
  // it is there (and when it could not be loaded).
  QString mapPicture(double latitude, double longitude, int width, int height, int zoom);

  // The picture of the custom emoji `id` in the row of `owner` at `device` pixels: the frame of
  // its animation (still while animated stickers are off), else its sticker's or its still
  // thumbnail's picture, decoded off the UI thread; null until its sticker is known, its file on
  // disk and decoded (each step repaints). The sticker is asked once per list, its file
  // downloaded on the first ask.
  QImage customEmoji(std::int64_t owner, std::int64_t id, QSize device);
  // Whether a picture of the custom emoji `id` was painted in this list: texts built from now
  // on hide its glyphs under it.
  bool customEmojiPictured(std::int64_t id) const { return picturedEmoji_.contains(id); }
  // Asks for the bubble of `owner` to be built again once the event loop turns (`sizeChanged`),
  // at most once a turn.
  void rebuildLater(std::int64_t owner);

  // The avatars of the list's senders, painted from the account's users (photos decoded off the
  // UI thread, repainting the list when one is ready); null without an account.
  PaintedAvatars* avatars();
  std::shared_ptr<TelegramAccount> account() const;

  // The poll answers sent from this list whose updated message has not come back yet.
  PendingPollAnswers& pollAnswers() { return pollAnswers_; }

  bool autoDownloadPhotos() const { return autoDownloadPhotos_; }
  PictureCache& pictures() const { return *cache_; }
  // Files followed now, and how many of them are being downloaded.
  int filesFollowed() const { return static_cast<int>(files_.size()); }

 Q_SIGNALS:
  void repaintNeeded();
  void relayoutNeeded();
  // What the media of the message `owner` measure changed (the player took or left its file):
  // its bubble is to be built again.
  void sizeChanged(std::int64_t owner);
  // A tap asks for the program's live video player for the media of `owner` now (a video note
  // about to play with sound).
  void liveWanted(std::int64_t owner);
  // A new frame of an animation shown in the row of `owner`.
  void frameReady(std::int64_t owner);

 private:
  struct Followed {
    FilePtr file;
    bool download = false;
    std::unordered_set<std::int64_t> owners;
    ProviderContainer::Subscription subscription;
  };
  void watch(std::int32_t id, Followed& entry);
  void followPlayback();
  void resizeOwnersOf(std::int64_t fileId);
  void refollowPosition();
  QImage waitFor(const QString& key, QImage image);

  ProviderContainer& container_;
  std::shared_ptr<PictureCache> cache_;
  std::unordered_map<std::int32_t, Followed> files_;
  std::unordered_set<std::int64_t> lifted_;
  std::unordered_set<std::int64_t> requested_;
  std::unordered_set<QString> waiting_;
  std::unordered_map<std::int64_t, QObject*> states_;  // children of this host
  PendingPollAnswers pollAnswers_;
  struct Player {
    LottiePlayer* player = nullptr;
    bool asked = false;  // since the last sweep
  };
  std::map<std::pair<std::int64_t, QString>, Player> players_;
  QTimer sweep_;
  void sweepPlayers();
  struct Outline {
    QPainterPath path;
    std::unordered_set<std::int64_t> owners;
    ProviderContainer::Subscription subscription;
  };
  std::unordered_map<std::int32_t, Outline> outlines_;
  struct Emoji {
    std::shared_ptr<const td_api::Sticker> sticker;
    std::unordered_set<std::int64_t> owners;
    ProviderContainer::Subscription subscription;
  };
  std::unordered_map<std::int64_t, Emoji> emoji_;
  std::unordered_set<std::int64_t> picturedEmoji_;
  std::unordered_set<std::int64_t> rebuilds_;
  PaintedAvatars* avatars_ = nullptr;
  // Map pictures by "lat,lon,w,h,zoom": the local path, empty while loading or failed.
  std::map<QString, QString> maps_;
  bool autoDownloadPhotos_ = true;
  bool frameAsked_ = false;
  ProviderContainer::Subscription settings_;
  Subscription liveShares_;  // the live locations this client shares: stop buttons come and go
  Playback* playback_ = nullptr;
  Subscription nowPlaying_;
  Subscription speed_;
  QMetaObject::Connection position_;
  bool positionFollowed_ = false;
  std::int64_t lastCurrent_ = 0;
};

}  // namespace norvel
