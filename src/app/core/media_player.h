#pragma once

#include "app/core/media_backend.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>

namespace norvel {

// The media module's entry, or why there is none (a text for the user's action).
struct MediaModule {
  CreateMediaBackend create = nullptr;
  QString error;
};

// Loads the media module from the first of `paths` that exists; it is never unloaded. Any
// thread.
MediaModule loadMediaModule(const QStringList& paths);

// A player of the media module (media_backend.h) as a QObject: its reports become signals. The
// module is loaded by the first player made in the process, on whichever thread makes it.
//
// Lives on the thread that made it and reports there. Without the module (missing, or it does
// not load) the player plays nothing: a source it is given fails at the next turn of its
// thread's event loop with `failed` and then `statusChanged(Invalid)`, and `hasError` and
// `errorString` say why, as for a file that cannot be played.
class MediaPlayer final : public QObject {
  Q_OBJECT

 public:
  using Status = MediaBackend::Status;
  using State = MediaBackend::State;
  static constexpr int kInfinite = MediaBackend::kInfinite;
  enum class Kind { Audio, Video };

  // On the process's module: media_player_engine.so in the folder of the module this code lives
  // in or in its "data" folder, loaded by the first player.
  explicit MediaPlayer(Kind kind = Kind::Audio, QObject* parent = nullptr);
  MediaPlayer(Kind kind, const MediaModule& module, QObject* parent = nullptr);
  ~MediaPlayer() override;

  void setSource(const QUrl& source);
  QUrl source() const;
  void play();
  void pause();
  void stop();
  void setPosition(std::int64_t positionMs);
  std::int64_t position() const;
  std::int64_t duration() const;
  void setLoops(int loops);
  int loops() const;
  void setVolume(float volume);
  // -1 without the module.
  float volume() const;
  void setPlaybackRate(double rate);
  double playbackRate() const;
  Status status() const;
  State state() const;
  bool hasError() const;
  QString errorString() const;
  QSize resolution() const;

 Q_SIGNALS:
  void statusChanged(norvel::MediaBackend::Status status);
  void failed(const QString& text);
  void stateChanged();
  void positionChanged();
  void durationChanged();
  void metaDataChanged();
  void framed(std::shared_ptr<const norvel::MediaFrame> frame);

 private:
  std::unique_ptr<MediaBackend> backend_;  // null without the module
  QString missingError_;                   // why, without the module
  QUrl missingSource_;                     // the source given while the module is missing
  bool missingFailed_ = false;
};

}  // namespace norvel
