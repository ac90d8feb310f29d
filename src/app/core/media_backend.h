#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

// The player of sounds, music, voice notes and videos, as the program sees it. The player itself
// lives in the media module (media_player_engine.so) on Qt Multimedia, which is loaded when the
// first player is made so that the program starts without Qt Multimedia and its sound server's
// libraries; this header is all the two sides share, so nothing crosses but virtual calls,
// callbacks and the plain values below.
namespace norvel {

// One picture of a video as the module decoded it; it becomes an image only when asked.
class MediaFrame {
 public:
  virtual ~MediaFrame() = default;
  virtual QSize size() const = 0;
  virtual QImage toImage() const = 0;
};

// One player with its audio output (and, for a video, its frame sink). It lives on the thread
// that made it, calls its listener there and is destroyed there; after destruction begins it
// calls nothing.
class MediaBackend {
 public:
  enum class Status { NoMedia, Loading, Loaded, Stalled, Buffering, Buffered, EndOfMedia, Invalid };
  enum class State { Stopped, Playing, Paused };
  static constexpr int kInfinite = -1;

  struct Listener {
    std::function<void(Status)> statusChanged;
    // The player's error, with its text (never empty).
    std::function<void(const QString& text)> failed;
    std::function<void()> stateChanged;
    std::function<void()> positionChanged;
    std::function<void()> durationChanged;
    std::function<void()> metaDataChanged;
    // A new valid picture; videos only.
    std::function<void(std::shared_ptr<const MediaFrame> frame)> framed;
  };

  virtual ~MediaBackend() = default;

  virtual void setSource(const QUrl& source) = 0;
  virtual QUrl source() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setPosition(std::int64_t positionMs) = 0;
  virtual std::int64_t position() const = 0;
  virtual std::int64_t duration() const = 0;
  // kInfinite loops for ever.
  virtual void setLoops(int loops) = 0;
  virtual int loops() const = 0;
  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;
  virtual void setPlaybackRate(double rate) = 0;
  virtual double playbackRate() const = 0;
  virtual Status status() const = 0;
  virtual State state() const = 0;
  virtual bool hasError() const = 0;
  virtual QString errorString() const = 0;
  // The size the file's metadata gives its pictures; empty when it gives none.
  virtual QSize resolution() const = 0;
};

// The C entry of the module: a player, with a frame sink when `video`.
using CreateMediaBackend = MediaBackend* (*)(bool video, MediaBackend::Listener listener);
inline constexpr const char* kCreateMediaBackendSymbol = "norvel_create_media_backend";

}  // namespace norvel
