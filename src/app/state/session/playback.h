#pragma once

#include "app/core/async/completion.h"
#include "app/core/async/observable.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace norvel {

class MediaPlayer;
class TelegramAccount;

// The player of local audio files underneath Playback (the platform's; QtAudioPlayer is the
// program's). UI thread only.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  enum class Processing { Idle, Loading, Ready, Buffering, Completed };

  // Thrown by load when the file cannot be played.
  class LoadFailed : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  // Thrown by load when a later load cut it off.
  class LoadInterrupted : public std::runtime_error {
   public:
    LoadInterrupted() : std::runtime_error("load interrupted") {}
  };

  using QObject::QObject;
  ~AudioPlayer() override = default;

  // Completes once the file is ready to play.
  virtual QCoro::Task<void> load(QString path) = 0;
  virtual void play() = 0;
  virtual QCoro::Task<void> pause() = 0;
  virtual void seek(std::int64_t positionMs) = 0;
  virtual QCoro::Task<void> stop() = 0;
  virtual void setSpeed(double speed) = 0;

  virtual bool playing() const = 0;
  virtual Processing processing() const = 0;
  virtual std::int64_t positionMs() const = 0;
  // Unknown until a file is loaded.
  virtual std::optional<std::int64_t> durationMs() const = 0;

 Q_SIGNALS:
  void processingChanged();
  void playingChanged();
  void positionChanged();
};

// AudioPlayer over the media module's player (app/core/media_player.h), made by the first call
// that needs it (a load or a play), so that a player nobody used yet costs nothing; the first
// one made in the process loads the module.
class QtAudioPlayer final : public AudioPlayer {
 public:
  explicit QtAudioPlayer(QObject* parent = nullptr);
  ~QtAudioPlayer() override;

  QCoro::Task<void> load(QString path) override;
  void play() override;
  QCoro::Task<void> pause() override;
  void seek(std::int64_t positionMs) override;
  QCoro::Task<void> stop() override;
  void setSpeed(double speed) override;
  bool playing() const override;
  Processing processing() const override { return processing_; }
  std::int64_t positionMs() const override;
  std::optional<std::int64_t> durationMs() const override;

  // Whether the media player exists yet.
  bool hasMediaPlayer() const { return player_ != nullptr; }

 private:
  void setProcessing(Processing processing);
  MediaPlayer& media();

  MediaPlayer* player_ = nullptr;  // a child, made by media()
  double speed_ = 1.0;
  Processing processing_ = Processing::Idle;
  std::optional<Completion<bool>> loading_;  // true: ready; false: cut off
  QString loadError_;
};

// The current track: the message that holds it, the played file, its title, subtitle and cover.
struct NowPlaying {
  td_api::TdObjectPtr message;  // td_api::Message with a music file or a voice note
  std::int64_t fileId = 0;
  QString title;
  QString subtitle;  // empty for voice notes
  std::optional<QString> cover;
  NowPlaying withArt(QString path) const;
  friend bool operator==(const NowPlaying& a, const NowPlaying& b);
};
using NowPlayingPtr = std::shared_ptr<const NowPlaying>;

// The process-wide player of music files and voice notes of messages. The shell creates the one
// instance and hands it to the views that need it (PlaybackBar). Publishes what is playing and
// at which speed; at the end of a track moves to the next track of the same kind in the same
// chat, and reports a finished music track to the network. UI thread only.
class Playback {
 public:
  using Send = std::function<QCoro::Task<td_api::TdObjectPtr>(td_api::TdFunctionPtr)>;

  explicit Playback(std::unique_ptr<AudioPlayer> player);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  Observable<NowPlayingPtr>& nowPlaying() { return nowPlaying_; }
  Observable<double>& speed() { return speed_; }
  AudioPlayer& player() { return *player_; }

  // The account the current track belongs to, and its request path.
  void setAccount(std::shared_ptr<TelegramAccount> account, Send send);

  bool isPlaying() const;
  QCoro::Task<void> togglePlay();
  QCoro::Task<bool> skipToNext();
  QCoro::Task<void> skipToPrevious();
  void cycleSpeed();
  QCoro::Task<void> stop();

  // Makes the track current and starts it.
  QCoro::Task<void> load(td_api::TdObjectPtr message, std::int64_t fileId, QString localPath, QString title);
  // The local path of a track's file once the account downloaded it, or nothing.
  QCoro::Task<std::optional<QString>> download(td_api::TdObjectPtr message, std::int64_t fileId);
  QCoro::Task<void> loadCover(std::shared_ptr<const td_api::TdObject> audio, std::int64_t fileId);
  // Moves to the neighbouring track of the same kind; true when one was started.
  QCoro::Task<bool> skip(bool forward);
  QCoro::Task<void> onCompleted();

  // The next newer (forward) or next older message of `messages` around `currentId`.
  static td_api::TdObjectPtr pickNeighbor(const std::vector<td_api::TdObjectPtr>& messages, std::int64_t currentId,
                                          bool forward);

 private:
  std::unique_ptr<AudioPlayer> player_;
  Observable<NowPlayingPtr> nowPlaying_{nullptr};
  Observable<double> speed_{1.0};
  std::shared_ptr<TelegramAccount> account_;
  Send send_;
  AudioPlayer::Processing lastProcessing_ = AudioPlayer::Processing::Idle;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
