#include "app/widgets/video_player.h"

#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/widgets/feedback.h"

#include <QAudioOutput>
#include <QEvent>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kInitialiseTimeoutMs = 15000;
constexpr std::int64_t kEndSlackMs = 200;

QCoro::Task<void> awaitOutcome(Future<void> outcome) { co_await outcome; }

QCoro::Task<void> failAtOnce(std::string message) {
  throw VideoPlayerError(message);
  co_return;
}

}  // namespace

bool isAtEnd(const VideoPlayerState& state) {
  return !state.playing && state.durationMs > 0 && state.positionMs >= state.durationMs - kEndSlackMs;
}

void LocalVideoPlayer::setState(const VideoPlayerState& state) {
  if (state == state_) return;
  state_ = state;
  Q_EMIT changed();
}

// ---- Qt Multimedia ------------------------------------------------------------------------

struct QtVideoPlayer::Pending {
  Completer<void> done;
  QTimer timer;
};

QtVideoPlayer::QtVideoPlayer(QString path, QObject* parent) : LocalVideoPlayer(std::move(path), parent) {}

QtVideoPlayer::~QtVideoPlayer() { release(); }

void QtVideoPlayer::ensurePlayer() {
  if (player_ != nullptr || isReleased()) return;
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  sink_ = new QVideoSink(this);
  player_->setAudioOutput(audio_);
  player_->setVideoSink(sink_);
  player_->setLoops(looping_ ? QMediaPlayer::Infinite : 1);
  player_->setPlaybackRate(speed_);
  audio_->setVolume(static_cast<float>(volume_));
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    switch (status) {
      case QMediaPlayer::LoadedMedia:
        settle(nullptr);
        break;
      case QMediaPlayer::InvalidMedia:
        settle(std::make_exception_ptr(VideoPlayerError(
            player_->errorString().isEmpty() ? "the file cannot be played" : player_->errorString().toStdString())));
        break;
      case QMediaPlayer::EndOfMedia:
        follow();
        Q_EMIT ended();
        break;
      default:
        break;
    }
  });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
    settle(std::make_exception_ptr(VideoPlayerError(text.isEmpty() ? "playback failed" : text.toStdString())));
    follow();
  });
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { follow(); });
  connect(player_, &QMediaPlayer::positionChanged, this, [this] { follow(); });
  connect(player_, &QMediaPlayer::durationChanged, this, [this] { follow(); });
  connect(player_, &QMediaPlayer::metaDataChanged, this, [this] { follow(); });
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    if (isReleased() || !frame.isValid()) return;
    frame_ = std::make_unique<QVideoFrame>(frame);
    imageStale_ = true;
    follow();
    Q_EMIT frameChanged();
  });
}

void QtVideoPlayer::settle(std::exception_ptr failure) {
  if (!pending_) return;
  std::unique_ptr<Pending> pending = std::move(pending_);
  if (failure) {
    pending->done.fail(failure);
    return;
  }
  VideoPlayerState next = state();
  next.initialised = true;
  setState(next);
  follow();
  pending->done.complete();
}

void QtVideoPlayer::follow() {
  if (player_ == nullptr || isReleased()) return;
  VideoPlayerState next = state();
  next.playing = player_->playbackState() == QMediaPlayer::PlayingState;
  next.positionMs = std::max<std::int64_t>(0, player_->position());
  next.durationMs = std::max<std::int64_t>(0, player_->duration());
  QSize size = frame_ ? frame_->size() : QSize();
  if (size.isEmpty()) size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
  if (!size.isEmpty()) next.naturalSize = size;
  setState(next);
}

QCoro::Task<void> QtVideoPlayer::initialise() {
  if (isReleased()) return failAtOnce("the player was released");
  if (pending_ || state().initialised) return failAtOnce("the player is already initialised");
  if (!QFileInfo(path()).isFile()) return failAtOnce("no such file");
  ensurePlayer();
  pending_ = std::make_unique<Pending>();
  Future<void> outcome = pending_->done.future();
  pending_->timer.setSingleShot(true);
  connect(&pending_->timer, &QTimer::timeout, this, [this] {
    settle(std::make_exception_ptr(VideoPlayerError("the file did not open in time")));
  });
  pending_->timer.start(kInitialiseTimeoutMs);
  player_->setSource(QUrl::fromLocalFile(path()));
  return awaitOutcome(std::move(outcome));
}

void QtVideoPlayer::play() {
  if (player_ != nullptr && !isReleased()) player_->play();
}

void QtVideoPlayer::pause() {
  if (player_ != nullptr && !isReleased()) player_->pause();
}

void QtVideoPlayer::seek(std::int64_t positionMs) {
  if (player_ == nullptr || isReleased()) return;
  player_->setPosition(std::max<std::int64_t>(0, positionMs));
  follow();
}

void QtVideoPlayer::setLooping(bool looping) {
  looping_ = looping;
  if (player_ != nullptr && !isReleased()) player_->setLoops(looping ? QMediaPlayer::Infinite : 1);
}

void QtVideoPlayer::setVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (audio_ != nullptr && !isReleased()) audio_->setVolume(static_cast<float>(volume_));
}

void QtVideoPlayer::setSpeed(double speed) {
  speed_ = std::clamp(speed, kMinSpeed, kMaxSpeed);
  if (player_ != nullptr && !isReleased()) player_->setPlaybackRate(speed_);
}

void QtVideoPlayer::release() {
  if (isReleased()) return;
  markReleased();
  settle(std::make_exception_ptr(VideoPlayerError("the player was released")));
  if (player_ != nullptr) {
    // This may run inside one of the player's own signals: stop it now, delete it later.
    player_->disconnect(this);
    sink_->disconnect(this);
    player_->stop();
    player_->setSource(QUrl());
    player_->deleteLater();
    audio_->deleteLater();
    sink_->deleteLater();
    player_ = nullptr;
    audio_ = nullptr;
    sink_ = nullptr;
  }
  frame_.reset();
  image_ = QImage();
  imageStale_ = false;
  setState(VideoPlayerState{});
  Q_EMIT frameChanged();
}

QImage QtVideoPlayer::currentFrame() const {
  if (imageStale_ && frame_) {
    image_ = frame_->toImage();
    imageStale_ = false;
  }
  return image_;
}

std::unique_ptr<LocalVideoPlayer> makeVideoPlayer(const QWidget* context, const QString& path) {
  const auto& make = platformServicesOf(context).makeVideoPlayer;
  if (make) return make(path);
  return std::make_unique<QtVideoPlayer>(path);
}

// ---- the live slot ------------------------------------------------------------------------

namespace {

// Initialises the slot's player and hands it to its owner; a plain coroutine, so that nothing
// of a destroyed owner or player is touched after the wait.
QCoro::Task<void> startLive(QPointer<LocalVideoPlayer> player, QPointer<QWidget> owner,
                            std::function<void(LocalVideoPlayer&)> ready,
                            std::function<void(const QString&)> failed) {
  std::exception_ptr failure;
  try {
    auto opening = player->initialise();
    co_await opening;
  } catch (...) {
    failure = std::current_exception();
  }
  LivePlayerSlot& slot = LivePlayerSlot::instance();
  // Released meanwhile (another claim, the owner hidden or gone): nobody is told.
  if (player.isNull() || owner.isNull() || slot.player() != player.data() || slot.owner() != owner.data()) co_return;
  if (failure) {
    slot.release(owner);
    if (failed) failed(QString::fromStdString(failureText(failure)));
    co_return;
  }
  if (ready) ready(*player);
}

}  // namespace

LivePlayerSlot& LivePlayerSlot::instance() {
  static LivePlayerSlot* slot = new LivePlayerSlot;
  return *slot;
}

LocalVideoPlayer* LivePlayerSlot::claim(QWidget* owner, Claim request) {
  if (owner == nullptr) return nullptr;
  const bool heldByOther = player_ != nullptr && !owner_.isNull() && owner_ != owner;
  if (heldByOther && priority_ == Priority::Gallery && request.priority == Priority::Preview) return nullptr;
  // The owner's own earlier player is simply replaced; another owner is told it lost the slot.
  drop(heldByOther);
  std::unique_ptr<LocalVideoPlayer> player = makeVideoPlayer(owner, request.path);
  if (!player) return nullptr;
  owner_ = owner;
  ownerAddress_ = owner;
  priority_ = request.priority;
  lost_ = std::move(request.lost);
  player_ = std::move(player);
  const std::uint64_t generation = ++generation_;
  owner->installEventFilter(this);
  ownerGone_ = connect(owner, &QObject::destroyed, this, [this, generation] {
    if (generation == generation_) drop(false);
  });
  LocalVideoPlayer* live = player_.get();
  spawn(startLive(live, owner, std::move(request.ready), std::move(request.failed)), "live video player");
  return player_.get() == live ? live : nullptr;
}

void LivePlayerSlot::release(const QWidget* owner) {
  if (owner != nullptr && owner == ownerAddress_) drop(false);
}

LocalVideoPlayer* LivePlayerSlot::playerOf(const QWidget* owner) const {
  return owner != nullptr && owner == ownerAddress_ ? player_.get() : nullptr;
}

bool LivePlayerSlot::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && watched == ownerAddress_) drop(true);
  return QObject::eventFilter(watched, event);
}

void LivePlayerSlot::drop(bool tellOwner) {
  if (!player_) return;
  std::unique_ptr<LocalVideoPlayer> player = std::move(player_);
  std::function<void()> lost = std::move(lost_);
  QPointer<QWidget> owner = owner_;
  if (!owner.isNull()) owner->removeEventFilter(this);
  disconnect(ownerGone_);
  owner_ = nullptr;
  ownerAddress_ = nullptr;
  priority_ = Priority::Preview;
  ++generation_;
  player->release();
  // Views may be inside one of its signals: it goes at the end of the turn.
  player.release()->deleteLater();
  if (tellOwner && !owner.isNull() && lost) catchAll("live video player lost", lost);
}

// ---- the frame view -----------------------------------------------------------------------

VideoFrameView::VideoFrameView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoFrameView::setPlayer(LocalVideoPlayer* player) {
  if (player == player_) return;
  disconnect(frames_);
  player_ = player;
  if (player != nullptr) frames_ = connect(player, &LocalVideoPlayer::frameChanged, this, [this] { update(); });
  update();
}

void VideoFrameView::setCircle(bool circle) {
  circle_ = circle;
  update();
}

QRectF VideoFrameView::frameRect() const {
  if (player_.isNull()) return {};
  const QImage frame = player_->currentFrame();
  if (frame.isNull() || rect().isEmpty()) return {};
  const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void VideoFrameView::paintEvent(QPaintEvent*) {
  if (player_.isNull()) return;
  const QImage frame = player_->currentFrame();
  const QRectF target = frameRect();
  if (frame.isNull() || target.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  if (circle_) {
    QPainterPath clip;
    clip.addEllipse(QRectF(rect()));
    p.setClipPath(clip);
  }
  p.drawImage(target, frame);
}

}  // namespace norvel
