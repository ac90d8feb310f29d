/*
 * Plays video on a thread of its own and lets one widget at a time hold the live player.
 * QtVideoPlayer keeps the state its views read and posts commands to a QtVideoEngine, which wraps
 * the media player and sends status, positions and frames back as queued signals. initialise()
 * must come first, since it makes the engine, and release() is final. LivePlayerSlot makes, starts
 * and drops players for their owners, and VideoFrameView paints the current frame of the player it
 * is given.
 */
#include "app/widgets/video_player.h"

#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/media_player.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"

#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

namespace norvel {

namespace {

// After this long an opening counts as failed, and a file that loads later no longer marks the
// player initialised.
constexpr int kInitialiseTimeoutMs = 15000;
constexpr std::int64_t kEndSlackMs = 200;

// The future is taken by value, so it lives in the coroutine's own frame and the caller can go on
// waiting after the player is gone.
QCoro::Task<void> awaitOutcome(Future<void> outcome) { co_await outcome; }

// The co_return is never reached but makes this a coroutine: the exception is kept in the task and
// met where the caller awaits it, not thrown out of initialise().
QCoro::Task<void> failAtOnce(std::string message) {
  throw VideoPlayerError(message);
  co_return;
}

}  // namespace

// With a duration of 10000 ms, a clip that is not playing is at its end from 9800 on, but not at
// 9799. A duration of 0, not known yet, never counts as ended.
bool isAtEnd(const VideoPlayerState& state) {
  return !state.playing && state.durationMs > 0 && state.positionMs >= state.durationMs - kEndSlackMs;
}

// The state is stored before changed() goes out, so listeners read the new one. Equal states are
// swallowed, which keeps the engine's repeated reports quiet.
void LocalVideoPlayer::setState(const VideoPlayerState& state) {
  if (state == state_) return;
  state_ = state;
  Q_EMIT changed();
}

// ---- the media module ----------------------------------------------------------------------

// What the media player reports, as values: read on its thread, handed to the player's.
struct MediaReport {
  bool playing = false;
  std::int64_t positionMs = 0;
  std::int64_t durationMs = 0;
  QSize naturalSize;
  bool buffering = false;
};

// The media player with its audio output and video sink, made and torn down on the engine's own
// thread. Every slot runs there; the signals reach the QtVideoPlayer queued.
class QtVideoEngine final : public QObject {
  Q_OBJECT

 public:
  // Runs on the creating thread, before moveToThread(), so it only stores the settings; build()
  // makes the media player later, on the engine's thread.
  QtVideoEngine(bool looping, double volume, double speed) : looping_(looping), volume_(volume), speed_(speed) {}

  ~QtVideoEngine() override {
    // Playing or not, this is the slow part that must not run on the UI thread.
    if (player_ != nullptr) {
      // Cut first, so that stopping and clearing the source cannot call back into an engine being
      // destroyed.
      player_->disconnect(this);
      player_->stop();
      player_->setSource(QUrl());
    }
    delete player_;
  }

  void open(const QUrl& url) {
    build();
    player_->setSource(url);
  }
  void play() {
    if (player_ != nullptr) player_->play();
  }
  void pause() {
    if (player_ != nullptr) player_->pause();
  }
  void seek(std::int64_t positionMs) {
    if (player_ == nullptr) return;
    player_->setPosition(positionMs);
    // Does not wait for positionChanged, so the position QtVideoPlayer::seek() assumed is followed
    // by the media player's own value.
    report();
  }
  void setLooping(bool looping) {
    looping_ = looping;
    if (player_ != nullptr) player_->setLoops(looping ? MediaPlayer::kInfinite : 1);
  }
  void setVolume(double volume) {
    volume_ = volume;
    if (player_ != nullptr) player_->setVolume(static_cast<float>(volume));
  }
  void setSpeed(double speed) {
    speed_ = speed;
    if (player_ != nullptr) player_->setPlaybackRate(speed);
  }
  QtVideoPlayer::Applied applied() const {
    QtVideoPlayer::Applied now;
    if (player_ == nullptr) return now;
    now.rate = player_->playbackRate();
    now.loops = player_->loops();
    now.volume = player_->volume();
    return now;
  }

 Q_SIGNALS:
  void loaded();
  void failed(const QString& error);
  void reached();  // the end of the clip
  void reported(const norvel::MediaReport& report);
  void framed(std::shared_ptr<const norvel::MediaFrame> frame);

 private:
  // Only the first open() builds; a later one reuses the media player. Settings stored before that
  // take effect here.
  void build() {
    if (player_ != nullptr) return;
    player_ = new MediaPlayer(MediaPlayer::Kind::Video);
    player_->setLoops(looping_ ? MediaPlayer::kInfinite : 1);
    player_->setPlaybackRate(speed_);
    player_->setVolume(static_cast<float>(volume_));
    connect(player_, &MediaPlayer::statusChanged, this, [this](MediaPlayer::Status status) {
      // Comes before loaded(): queued signals keep their order, so the duration and size known by
      // now are in the state before settle() marks it initialised.
      report();
      switch (status) {
        case MediaPlayer::Status::Loaded:
          Q_EMIT loaded();
          break;
        case MediaPlayer::Status::Invalid:
          Q_EMIT failed(player_->errorString().isEmpty() ? QStringLiteral("the file cannot be played")
                                                         : player_->errorString());
          break;
        case MediaPlayer::Status::EndOfMedia:
          Q_EMIT reached();
          break;
        default:
          break;
      }
    });
    connect(player_, &MediaPlayer::failed, this, [this](const QString& text) {
      Q_EMIT failed(text);
      report();
    });
    connect(player_, &MediaPlayer::stateChanged, this, [this] { report(); });
    connect(player_, &MediaPlayer::positionChanged, this, [this] { report(); });
    connect(player_, &MediaPlayer::durationChanged, this, [this] { report(); });
    connect(player_, &MediaPlayer::metaDataChanged, this, [this] { report(); });
    connect(player_, &MediaPlayer::framed, this, [this](const std::shared_ptr<const MediaFrame>& frame) {
      // Stored before report(), which prefers the size of a real frame to the resolution the media
      // player states.
      frameSize_ = frame->size();
      Q_EMIT framed(frame);
      report();
    });
  }

  // Sends a whole snapshot whichever value changed. player_ must exist: the callers are its own
  // signals and seek(), which checks first.
  void report() {
    MediaReport now;
    now.playing = player_->state() == MediaPlayer::State::Playing;
    now.positionMs = std::max<std::int64_t>(0, player_->position());
    now.durationMs = std::max<std::int64_t>(0, player_->duration());
    now.naturalSize = frameSize_.isEmpty() ? player_->resolution() : frameSize_;
    const MediaPlayer::Status status = player_->status();
    now.buffering = status == MediaPlayer::Status::Buffering || status == MediaPlayer::Status::Stalled;
    Q_EMIT reported(now);
  }

  MediaPlayer* player_ = nullptr;
  QSize frameSize_;
  bool looping_;
  double volume_;
  double speed_;
};

namespace {

// The threads still tearing a released player down; waited for before the application goes,
// so that no pipeline outlives the media plugins.
struct Teardowns {
  std::mutex mutex;
  std::vector<QThread*> threads;
  bool hooked = false;
};

// Never destroyed, so the list and its mutex still stand when the exit routine runs.
Teardowns& teardowns() {
  static Teardowns* all = new Teardowns;
  return *all;
}

void waitAtExit() { QtVideoPlayer::waitForTeardowns(); }

}  // namespace

// The list is taken under the lock but waited for outside it, so a release() meanwhile is not held
// up. The timeout counts per thread: three stuck threads at 1000 ms take three seconds.
void QtVideoPlayer::waitForTeardowns(int timeoutMs) {
  std::vector<QThread*> threads;
  {
    const std::lock_guard lock(teardowns().mutex);
    threads.swap(teardowns().threads);
  }
  for (QThread* thread : threads) {
    if (thread->wait(QDeadlineTimer(timeoutMs))) {
      delete thread;
    }
    // One still stuck is left running rather than destroyed under itself.
  }
}

// One opening under way, alive from initialise() until settle(). The timer belongs to it, so it
// cannot fire once the outcome is known.
struct QtVideoPlayer::Pending {
  Completer<void> done;
  QTimer timer;
};

QtVideoPlayer::QtVideoPlayer(QString path, QObject* parent) : LocalVideoPlayer(std::move(path), parent) {
  // Both types travel in queued signals, whose arguments Qt copies by their metatype.
  qRegisterMetaType<norvel::MediaReport>();
  qRegisterMetaType<std::shared_ptr<const norvel::MediaFrame>>();
}

QtVideoPlayer::~QtVideoPlayer() { release(); }

// The engine starts with the settings given so far. It emits on its own thread while the receiver
// lives on another, so these handlers run queued on the player's thread.
void QtVideoPlayer::ensureEngine() {
  if (engine_ != nullptr || isReleased()) return;
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("video player"));
  engine_ = new QtVideoEngine(looping_, volume_, speed_);
  engine_->moveToThread(thread_);
  connect(engine_, &QtVideoEngine::loaded, this, [this] { settle(nullptr); });
  connect(engine_, &QtVideoEngine::failed, this,
          [this](const QString& error) { settle(std::make_exception_ptr(VideoPlayerError(error.toStdString()))); });
  // What was already on its way when the player was released finds it released and goes.
  connect(engine_, &QtVideoEngine::reached, this, [this] {
    if (!isReleased()) Q_EMIT ended();
  });
  connect(engine_, &QtVideoEngine::reported, this, [this](const MediaReport& report) {
    if (isReleased()) return;
    VideoPlayerState next = state();
    next.playing = report.playing;
    next.positionMs = report.positionMs;
    next.durationMs = report.durationMs;
    next.buffering = report.buffering;
    // An empty size means not known yet, so the last known one stays.
    if (!report.naturalSize.isEmpty()) next.naturalSize = report.naturalSize;
    setState(next);
  });
  connect(engine_, &QtVideoEngine::framed, this, [this](const std::shared_ptr<const MediaFrame>& frame) {
    if (isReleased()) return;
    frame_ = frame;
    // Only marks the image as stale: three frames arriving between two paints cost one conversion,
    // done in currentFrame().
    imageStale_ = true;
    Q_EMIT frameChanged();
  });
  thread_->start();
}

// Whichever of loading, failure, timeout or release comes first takes pending_, and the others
// find it empty and return. An error after a successful opening therefore changes nothing here.
void QtVideoPlayer::settle(std::exception_ptr failure) {
  if (!pending_) return;
  // Moved out before anyone is told, so a listener that calls back in finds no opening under way.
  std::unique_ptr<Pending> pending = std::move(pending_);
  if (failure) {
    pending->done.fail(failure);
    return;
  }
  VideoPlayerState next = state();
  next.initialised = true;
  // Set before the future completes, so whoever awaited initialise() already reads an initialised
  // state.
  setState(next);
  pending->done.complete();
}

// Not a coroutine itself: the engine, the timer and the queued open() are set up during the call,
// and only the waiting is left to the returned task. A failed opening leaves neither pending_ nor
// the initialised flag behind, so it can be tried again on the same engine.
QCoro::Task<void> QtVideoPlayer::initialise() {
  if (isReleased()) return failAtOnce("the player was released");
  if (pending_ || state().initialised) return failAtOnce("the player is already initialised");
  // An http or https address streams (the loopback media server, a banner's video); anything
  // else is a local file.
  const QUrl remote(path());
  // A path such as C:/clips/a.mp4 parses with the scheme "c" and so stays a local file.
  const bool streamed = remote.scheme() == u"http" || remote.scheme() == u"https";
  if (!streamed && !QFileInfo(path()).isFile()) return failAtOnce("no such file");
  ensureEngine();
  pending_ = std::make_unique<Pending>();
  Future<void> outcome = pending_->done.future();
  pending_->timer.setSingleShot(true);
  connect(&pending_->timer, &QTimer::timeout, this,
          [this] { settle(std::make_exception_ptr(VideoPlayerError("the file did not open in time"))); });
  pending_->timer.start(kInitialiseTimeoutMs);
  QMetaObject::invokeMethod(
      engine_, [engine = engine_, url = streamed ? remote : QUrl::fromLocalFile(path())] { engine->open(url); },
      Qt::QueuedConnection);
  return awaitOutcome(std::move(outcome));
}

// Before initialise() there is no engine and the call is lost, not remembered. Right after it, the
// call queues behind open() and finds the media player built.
void QtVideoPlayer::play() {
  if (engine_ != nullptr && !isReleased()) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_] { engine->play(); }, Qt::QueuedConnection);
  }
}

void QtVideoPlayer::pause() {
  if (engine_ != nullptr && !isReleased()) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_] { engine->pause(); }, Qt::QueuedConnection);
  }
}

void QtVideoPlayer::seek(std::int64_t positionMs) {
  if (engine_ == nullptr || isReleased()) return;
  // Only the lower end is limited here; the upper end is left to the media player.
  const std::int64_t to = std::max<std::int64_t>(0, positionMs);
  // The position reads as asked at once; the player's own report follows.
  VideoPlayerState next = state();
  next.positionMs = to;
  setState(next);
  QMetaObject::invokeMethod(
      engine_, [engine = engine_, to] { engine->seek(to); }, Qt::QueuedConnection);
}

// Kept even without an engine, since ensureEngine() hands the value to the one it makes.
void QtVideoPlayer::setLooping(bool looping) {
  looping_ = looping;
  if (engine_ != nullptr && !isReleased()) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, looping] { engine->setLooping(looping); }, Qt::QueuedConnection);
  }
}

void QtVideoPlayer::setVolume(double volume) {
  // Clamped before it is stored, so 1.5 is kept and sent on as 1.0.
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (engine_ != nullptr && !isReleased()) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, v = volume_] { engine->setVolume(v); }, Qt::QueuedConnection);
  }
}

void QtVideoPlayer::setSpeed(double speed) {
  speed_ = std::clamp(speed, kMinSpeed, kMaxSpeed);
  if (engine_ != nullptr && !isReleased()) {
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, v = speed_] { engine->setSpeed(v); }, Qt::QueuedConnection);
  }
}

// Blocks until the engine's thread has worked off the commands posted earlier, so the answer
// includes them. Calling it on that thread would deadlock.
QtVideoPlayer::Applied QtVideoPlayer::applied() const {
  Applied now;
  if (engine_ == nullptr || isReleased()) return now;
  QMetaObject::invokeMethod(
      engine_, [engine = engine_] { return engine->applied(); }, Qt::BlockingQueuedConnection, &now);
  return now;
}

void QtVideoPlayer::release() {
  if (isReleased()) return;
  // Marked first, so that a listener woken by the failure below cannot start a new engine or
  // opening.
  markReleased();
  settle(std::make_exception_ptr(VideoPlayerError("the player was released")));
  if (engine_ != nullptr) {
    // Nothing it says reaches this object any more; it goes on its own thread, which then ends.
    engine_->disconnect(this);
    QThread* thread = thread_;
    // Queued behind the commands already posted, which still find the engine. The media player is
    // torn down on the thread it lives on, and quit() ends that thread's loop only afterwards; the
    // caller does not wait.
    QMetaObject::invokeMethod(
        engine_,
        [engine = engine_, thread] {
          delete engine;
          thread->quit();
        },
        Qt::QueuedConnection);
    {
      const std::lock_guard lock(teardowns().mutex);
      Teardowns& all = teardowns();
      // Threads done meanwhile go now.
      std::erase_if(all.threads, [](QThread* t) {
        if (!t->isFinished()) return false;
        // A thread can count as finished just before it has fully ended; waiting closes that gap,
        // since deleting a running QThread is fatal.
        t->wait();
        delete t;
        return true;
      });
      all.threads.push_back(thread);
      // The exit routine is registered once, by the first release that had an engine.
      if (!all.hooked) {
        all.hooked = true;
        qAddPostRoutine(waitAtExit);
      }
    }
    engine_ = nullptr;
    thread_ = nullptr;
  }
  frame_.reset();
  image_ = QImage();
  imageStale_ = false;
  setState(VideoPlayerState{});
  Q_EMIT frameChanged();
}

// Null until the first frame arrives and again after release(). The image is cached, so repeated
// calls for one frame convert it once.
QImage QtVideoPlayer::currentFrame() const {
  if (imageStale_ && frame_) {
    image_ = frame_->toImage();
    imageStale_ = false;
  }
  return image_;
}

// A maker supplied by the platform services wins over the Qt player; a null result is passed on,
// and claim() checks for it.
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
                            std::function<void(LocalVideoPlayer&)> ready, std::function<void(const QString&)> failed) {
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
    // Emptied before failed() runs, so that callback may claim the slot again. The owner hears
    // failed() alone, not lost() as well.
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
  // The only refusal on priority: a preview may not take the slot from another owner's gallery
  // player. A gallery takes it from anyone, and a preview from a preview.
  if (heldByOther && priority_ == Priority::Gallery && request.priority == Priority::Preview) return nullptr;
  // The owner's own earlier player is simply replaced; another owner is told it lost the slot.
  drop(heldByOther);
  std::unique_ptr<LocalVideoPlayer> player = makeVideoPlayer(owner, request.path);
  // The earlier player is already gone here, so the slot stays empty when none can be made.
  if (!player) return nullptr;
  owner_ = owner;
  ownerAddress_ = owner;
  priority_ = request.priority;
  lost_ = std::move(request.lost);
  player_ = std::move(player);
  // Ties the destroyed handler to this claim: if it is number 5, its drop makes 6 and the next
  // claim 7, so a handler still holding 5 does nothing.
  const std::uint64_t generation = ++generation_;
  owner->installEventFilter(this);
  ownerGone_ = connect(owner, &QObject::destroyed, this, [this, generation] {
    if (generation == generation_) drop(false);
  });
  LocalVideoPlayer* live = player_.get();
  spawn(startLive(live, owner, std::move(request.ready), std::move(request.failed)), "live video player");
  // The start may already have failed, or a callback released the slot, before spawn() returns;
  // the caller then gets null instead of a player on its way out.
  return player_.get() == live ? live : nullptr;
}

// Compares addresses without touching the widget, so this works for an owner already in its
// destructor. A call from anyone but the holder changes nothing.
void LivePlayerSlot::release(const QWidget* owner) {
  if (owner != nullptr && owner == ownerAddress_) drop(false);
}

LocalVideoPlayer* LivePlayerSlot::playerOf(const QWidget* owner) const {
  return owner != nullptr && owner == ownerAddress_ ? player_.get() : nullptr;
}

bool LivePlayerSlot::eventFilter(QObject* watched, QEvent* event) {
  // Minimising the window hides every widget in it spontaneously: a gallery page keeps its
  // player then, since it pauses by itself unless the window is in picture-in-picture.
  if (event->type() == QEvent::Hide && watched == ownerAddress_ &&
      !(event->spontaneous() && priority_ == Priority::Gallery)) {
    drop(true);
  }
  return QObject::eventFilter(watched, event);
}

// Empties the slot before it calls out: release() emits signals and lost() runs the owner's code,
// and either may come back to the slot, which must then look free.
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
  // Two different calls share a name: this one ends playback, while the one on the unique_ptr
  // below only gives up ownership so that deleteLater() can take over.
  player->release();
  // Views may be inside one of its signals: it goes at the end of the turn.
  player.release()->deleteLater();
  // The owner is checked again because a listener to the release above may have destroyed it.
  if (tellOwner && !owner.isNull() && lost) catchAll("live video player lost", lost);
}

// ---- the frame view -----------------------------------------------------------------------

VideoFrameView::VideoFrameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void VideoFrameView::setPlayer(LocalVideoPlayer* player) {
  if (player == player_) return;
  // Without this the former player's frames would go on repainting the view.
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
  // Fits the whole frame and centres it: 1920 x 1080 in a 400 x 400 view becomes 400 x 225, with
  // 87.5 left free above and below.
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
    // The ellipse spans the whole view, not frameRect(), so a frame of another shape than the view
    // leaves part of it unpainted.
    clip.addEllipse(QRectF(rect()));
    p.setClipPath(clip);
  }
  p.drawImage(target, frame);
}

}  // namespace norvel

#include "moc_video_player.cpp"
#include "video_player.moc"
