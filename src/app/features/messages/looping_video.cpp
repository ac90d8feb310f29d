/*
 * Shows a placeholder until the shared player slot delivers a player, then lays the video frames
 * and an overlay over it. start() files a claim with three callbacks: ready leads to
 * becomeReady(), failed records the path and leads to lose(), and lost leads to lose() alone.
 * Failed paths are kept in one set shared by all instances, so a new widget for the same file does
 * not claim the slot.
 */
#include "app/features/messages/looping_video.h"

#include "app/core/async/debug_log.h"
#include "app/widgets/video_player.h"

#include <QPainter>
#include <QResizeEvent>

#include <set>

namespace norvel {
namespace {

// Lives as long as the process and is used without a lock, which holds because the widgets stay on
// the UI thread.
std::set<QString>& failedPaths() {
  static std::set<QString> paths;
  return paths;
}

}  // namespace

// Paints the overlay above the frames; taps go through to the list below.
class LoopingVideo::Overlay final : public QWidget {
 public:
  explicit Overlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  Painter paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, rect());
  }
};

LoopingVideo::LoopingVideo(QString path, Painter placeholder, bool autoplay, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), placeholder_(std::move(placeholder)), autoplay_(autoplay) {
  // The list under it takes the taps and the wheel.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  frames_ = new VideoFrameView(this);
  frames_->hide();
  overlay_ = new Overlay(this);
  overlay_->hide();
}

// The slot knows its claimant by address, so the claim must end before this widget is gone.
LoopingVideo::~LoopingVideo() { LivePlayerSlot::instance().release(this); }

bool LoopingVideo::hasFailed(const QString& path) { return failedPaths().contains(path); }

void LoopingVideo::setOverlay(Painter overlay) {
  overlay_->paint = std::move(overlay);
  overlay_->update();
}

void LoopingVideo::setShape(const QPainterPath& shape) {
  shape_ = shape;
  if (shape_.isEmpty()) {
    clearMask();
  } else {
    // The mask cuts the child widgets too, which a painter clip in paintEvent would not reach. Its
    // edge is in whole pixels.
    setMask(QRegion(shape_.toFillPolygon().toPolygon()));
  }
  update();
}

LocalVideoPlayer* LoopingVideo::player() const { return player_.data(); }

void LoopingVideo::start() {
  if (path_.isEmpty() || hasFailed(path_)) return;
  LivePlayerSlot& slot = LivePlayerSlot::instance();
  if (slot.playerOf(this) != nullptr) return;
  // The callbacks may run after the widget is deleted; the guarded pointer turns them into no-ops
  // for it.
  QPointer<LoopingVideo> self(this);
  LivePlayerSlot::Claim claim;
  claim.path = path_;
  claim.ready = [self](LocalVideoPlayer& player) {
    if (self) self->becomeReady(player);
  };
  // Path and prefix are copied, so a failure is recorded and logged even when the widget is gone.
  // A prefix set after start() does not reach this claim.
  claim.failed = [self, path = path_, prefix = failurePrefix_](const QString& error) {
    failedPaths().insert(path);
    debugLog(prefix + error.toStdString());
    if (self) self->lose();
  };
  claim.lost = [self] {
    if (self) self->lose();
  };
  player_ = slot.claim(this, std::move(claim));
}

void LoopingVideo::stop() {
  LivePlayerSlot::instance().release(this);
  lose();
}

void LoopingVideo::becomeReady(LocalVideoPlayer& player) {
  player.setVolume(0);
  player.setLooping(true);
  if (autoplay_) player.play();
  if (!isVisible()) return;
  player_ = &player;
  ready_ = true;
  frames_->setPlayer(&player);
  placeFrames();
  frames_->show();
  // The overlay is raised after the frames, so it ends up on top of them.
  frames_->raise();
  overlay_->show();
  overlay_->raise();
  update();
  // Last, so that the hook can override the muting and looping set above.
  if (readyHook_) readyHook_(player);
}

// Also run by stop() after it released the slot. Calling it without a player is harmless, as it
// just restores the placeholder state.
void LoopingVideo::lose() {
  ready_ = false;
  player_ = nullptr;
  frames_->setPlayer(nullptr);
  frames_->hide();
  overlay_->hide();
  update();
}

void LoopingVideo::placeFrames() {
  frames_->setGeometry(rect());
  overlay_->setGeometry(rect());
}

void LoopingVideo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFrames();
}

void LoopingVideo::paintEvent(QPaintEvent*) {
  // The placeholder also shows beside a letterboxed frame.
  if (!placeholder_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!shape_.isEmpty()) p.setClipPath(shape_);
  placeholder_(p, rect());
}

}  // namespace norvel
