// The media module: the players of media_backend.h on Qt Multimedia.

#include "app/core/media_backend.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <type_traits>
#include <utility>

namespace norvel {

namespace {

// Holds its own QVideoFrame, so the picture stays usable after the sink's signal has returned.
// Conversion to an image, the costly part, happens only in toImage().
class QtMediaFrame final : public MediaFrame {
 public:
  explicit QtMediaFrame(const QVideoFrame& frame) : frame_(frame) {}
  QSize size() const override { return frame_.size(); }
  QImage toImage() const override { return frame_.toImage(); }

 private:
  QVideoFrame frame_;
};

// Maps by name, so the two enums need not share numeric values. With no default label, the
// compiler can warn when Qt's enum gains a value; a value unmatched at run time ends as Invalid.
MediaBackend::Status statusOf(QMediaPlayer::MediaStatus status) {
  switch (status) {
    case QMediaPlayer::NoMedia:
      return MediaBackend::Status::NoMedia;
    case QMediaPlayer::LoadingMedia:
      return MediaBackend::Status::Loading;
    case QMediaPlayer::LoadedMedia:
      return MediaBackend::Status::Loaded;
    case QMediaPlayer::StalledMedia:
      return MediaBackend::Status::Stalled;
    case QMediaPlayer::BufferingMedia:
      return MediaBackend::Status::Buffering;
    case QMediaPlayer::BufferedMedia:
      return MediaBackend::Status::Buffered;
    case QMediaPlayer::EndOfMedia:
      return MediaBackend::Status::EndOfMedia;
    case QMediaPlayer::InvalidMedia:
      return MediaBackend::Status::Invalid;
  }
  return MediaBackend::Status::Invalid;
}

class QtMediaBackend final : public MediaBackend {
 public:
  // Member initializers run before this body, so context_ already exists for the connections
  // although it is declared last.
  QtMediaBackend(bool video, Listener listener) : listener_(std::move(listener)) {
    player_.setAudioOutput(&audio_);
    if (video) {
      sink_ = std::make_unique<QVideoSink>();
      player_.setVideoSink(sink_.get());
      QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, context_.get(), [this](const QVideoFrame& frame) {
        // The sink can signal an invalid frame, for instance when its picture is cleared; those
        // are dropped to keep the listener's promise of valid pictures. Shared ownership lets a
        // receiver keep the frame beyond the callback.
        if (frame.isValid() && listener_.framed) listener_.framed(std::make_shared<QtMediaFrame>(frame));
      });
    }
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, context_.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                       if (listener_.statusChanged) listener_.statusChanged(statusOf(status));
                     });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, context_.get(),
                     [this](QMediaPlayer::Error, const QString& text) {
                       // Substitutes a text when Qt gives none, because the listener is promised a
                       // non-empty one.
                       if (listener_.failed)
                         listener_.failed(text.isEmpty() ? QStringLiteral("playback failed") : text);
                     });
    // Builds a slot for one of the callbacks without arguments, chosen by member pointer. The
    // inner lambda copies which, since it outlives this call, and looks the callback up at each
    // signal, so an empty one is skipped.
    const auto forward = [this](std::function<void()> Listener::*which) {
      return [this, which] {
        if (listener_.*which) (listener_.*which)();
      };
    };
    // Qt lets a slot take fewer arguments than its signal, so the new values are dropped here; a
    // listener reads them back through state(), position() and the other getters.
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, context_.get(), forward(&Listener::stateChanged));
    QObject::connect(&player_, &QMediaPlayer::positionChanged, context_.get(), forward(&Listener::positionChanged));
    QObject::connect(&player_, &QMediaPlayer::durationChanged, context_.get(), forward(&Listener::durationChanged));
    QObject::connect(&player_, &QMediaPlayer::metaDataChanged, context_.get(), forward(&Listener::metaDataChanged));
  }

  ~QtMediaBackend() override {
    // Nothing reaches the listener from here on; then the pipeline goes before its outputs.
    context_.reset();
    player_.stop();
    player_.setSource(QUrl());
    player_.setVideoSink(nullptr);
    player_.setAudioOutput(nullptr);
  }

  void setSource(const QUrl& source) override { player_.setSource(source); }
  QUrl source() const override { return player_.source(); }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void stop() override { player_.stop(); }
  void setPosition(std::int64_t positionMs) override { player_.setPosition(positionMs); }
  std::int64_t position() const override { return player_.position(); }
  std::int64_t duration() const override { return player_.duration(); }
  // Translates the endless value by name in both directions, so callers depend on kInfinite alone;
  // other counts pass unchanged.
  void setLoops(int loops) override { player_.setLoops(loops == kInfinite ? QMediaPlayer::Infinite : loops); }
  int loops() const override { return player_.loops() == QMediaPlayer::Infinite ? kInfinite : player_.loops(); }
  // Volume belongs to the audio output, not to the player, and is a linear factor from 0.0 to 1.0.
  void setVolume(float volume) override { audio_.setVolume(volume); }
  float volume() const override { return audio_.volume(); }
  void setPlaybackRate(double rate) override { player_.setPlaybackRate(rate); }
  double playbackRate() const override { return player_.playbackRate(); }
  Status status() const override { return statusOf(player_.mediaStatus()); }
  State state() const override {
    switch (player_.playbackState()) {
      case QMediaPlayer::PlayingState:
        return State::Playing;
      case QMediaPlayer::PausedState:
        return State::Paused;
      case QMediaPlayer::StoppedState:
        break;
    }
    return State::Stopped;
  }
  bool hasError() const override { return player_.error() != QMediaPlayer::NoError; }
  QString errorString() const override { return player_.errorString(); }
  // When the metadata has no resolution, the empty variant converts to a default QSize, whose
  // isEmpty() is true.
  QSize resolution() const override { return player_.metaData().value(QMediaMetaData::Resolution).toSize(); }

 private:
  // Members are destroyed in reverse order: context_, player_, sink_, audio_, then this. The
  // outputs must stay declared before player_ so that they outlive it, and the callbacks outlive
  // everything that could call them.
  Listener listener_;
  QAudioOutput audio_;
  std::unique_ptr<QVideoSink> sink_;
  QMediaPlayer player_;
  // The receiver of every connection above: destroyed first, so no signal of a player being
  // torn down reaches the listener.
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

}  // namespace

}  // namespace norvel

// C linkage keeps the name unmangled, so it must match kCreateMediaBackendSymbol exactly, and
// default visibility keeps it exported for the lookup by name. The caller owns the returned
// object; MediaPlayer puts it in a unique_ptr, which deletes it through the virtual destructor.
extern "C" __attribute__((visibility("default"))) norvel::MediaBackend* norvel_create_media_backend(
    bool video, norvel::MediaBackend::Listener listener) {
  return new norvel::QtMediaBackend(video, std::move(listener));
}

// The loading side casts the symbol it finds to CreateMediaBackend with no check at run time, so a
// changed signature has to stop the build here. The symbol's name is not covered by this test.
static_assert(std::is_same_v<decltype(&norvel_create_media_backend), norvel::CreateMediaBackend>);
