/*
 * Forwards each player call to a backend created through the media module's entry function, and
 * turns the backend's callbacks into Qt signals. Loading yields either that function or an error
 * text, and the constructor keeps one or the other for the player's whole life. With no backend,
 * playback controls do nothing, getters return fixed values, and a non-empty source is recorded as
 * failed, then reported from the event loop.
 */
#include "app/core/media_player.h"

#include "app/core/async/plugin_module.h"

#include <QTimer>

namespace norvel {

namespace {

const MediaModule& processModule() {
  // The function-local static runs the load once, even when several threads make their first
  // player together. A failed result is kept too, so later players get the same error without
  // another attempt. The function's own address is what ties the search to the binary holding this
  // code.
  static const MediaModule module = loadMediaModule(
      pluginModulePaths(reinterpret_cast<const void*>(&processModule), QStringLiteral("media_player_engine.so")));
  return module;
}

}  // namespace

MediaModule loadMediaModule(const QStringList& paths) {
  const PluginModule module = loadPluginModule(paths, kCreateMediaBackendSymbol, {"media", "player module"});
  switch (module.failure) {
    case PluginModule::Failure::None:
      return {reinterpret_cast<CreateMediaBackend>(module.symbol), {}};
    case PluginModule::Failure::DoesNotLoad:
      return {nullptr, QStringLiteral("the media player module does not load")};
    case PluginModule::Failure::NotUsable:
      return {nullptr, QStringLiteral("the media player module is not usable")};
    case PluginModule::Failure::Missing:
      break;
  }
  return {nullptr, QStringLiteral("the media player module is missing")};
}

MediaPlayer::MediaPlayer(Kind kind, QObject* parent) : MediaPlayer(kind, processModule(), parent) {}

MediaPlayer::MediaPlayer(Kind kind, const MediaModule& module, QObject* parent) : QObject(parent) {
  // Returning here leaves backend_ null, which the other methods test before forwarding.
  if (module.create == nullptr) {
    missingError_ = module.error;
    return;
  }
  MediaBackend::Listener listener;
  listener.statusChanged = [this](Status status) { Q_EMIT statusChanged(status); };
  listener.failed = [this](const QString& text) { Q_EMIT failed(text); };
  listener.stateChanged = [this] { Q_EMIT stateChanged(); };
  listener.positionChanged = [this] { Q_EMIT positionChanged(); };
  listener.durationChanged = [this] { Q_EMIT durationChanged(); };
  listener.metaDataChanged = [this] { Q_EMIT metaDataChanged(); };
  // An audio player leaves this callback empty, so the engine must test it before calling.
  if (kind == Kind::Video) {
    listener.framed = [this](std::shared_ptr<const MediaFrame> frame) { Q_EMIT framed(std::move(frame)); };
  }
  backend_.reset(module.create(kind == Kind::Video, std::move(listener)));
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setSource(const QUrl& source) {
  if (backend_) {
    backend_->setSource(source);
    return;
  }
  missingSource_ = source;
  // An empty source clears the failure, so status() goes back to NoMedia and hasError() to false.
  missingFailed_ = !source.isEmpty();
  if (!missingFailed_) return;
  // The flag above changes at once, but the signals wait for the event loop, so a caller may
  // connect after setSource(). Having this as context cancels the call if the player is destroyed
  // first.
  QTimer::singleShot(0, this, [this, source] {
    // Drops a report that a newer source has replaced: after A then B in one turn, only B's call
    // emits.
    if (missingSource_ != source) return;
    Q_EMIT failed(errorString());
    Q_EMIT statusChanged(Status::Invalid);
  });
}

QUrl MediaPlayer::source() const { return backend_ ? backend_->source() : missingSource_; }

void MediaPlayer::play() {
  if (backend_) backend_->play();
}

void MediaPlayer::pause() {
  if (backend_) backend_->pause();
}

void MediaPlayer::stop() {
  if (backend_) backend_->stop();
}

void MediaPlayer::setPosition(std::int64_t positionMs) {
  if (backend_) backend_->setPosition(positionMs);
}

std::int64_t MediaPlayer::position() const { return backend_ ? backend_->position() : 0; }
std::int64_t MediaPlayer::duration() const { return backend_ ? backend_->duration() : 0; }

void MediaPlayer::setLoops(int loops) {
  if (backend_) backend_->setLoops(loops);
}

int MediaPlayer::loops() const { return backend_ ? backend_->loops() : 1; }

void MediaPlayer::setVolume(float volume) {
  if (backend_) backend_->setVolume(volume);
}

float MediaPlayer::volume() const { return backend_ ? backend_->volume() : -1.0f; }

void MediaPlayer::setPlaybackRate(double rate) {
  if (backend_) backend_->setPlaybackRate(rate);
}

double MediaPlayer::playbackRate() const { return backend_ ? backend_->playbackRate() : 0.0; }

MediaPlayer::Status MediaPlayer::status() const {
  if (backend_) return backend_->status();
  return missingFailed_ ? Status::Invalid : Status::NoMedia;
}

MediaPlayer::State MediaPlayer::state() const { return backend_ ? backend_->state() : State::Stopped; }
bool MediaPlayer::hasError() const { return backend_ ? backend_->hasError() : missingFailed_; }

QString MediaPlayer::errorString() const {
  if (backend_) return backend_->errorString();
  return missingFailed_ ? missingError_ : QString();
}

QSize MediaPlayer::resolution() const { return backend_ ? backend_->resolution() : QSize(); }

}  // namespace norvel

#include "moc_media_player.cpp"
