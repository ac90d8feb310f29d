/*
 * Draws a round video message and runs its playback with sound. The view is a cheap value rebuilt
 * with its row, while the playback state sits in the MediaHost under the message id and is looked
 * up again whenever the view paints, sizes itself or is tapped. A tap inside the circle reaches
 * that state, which either takes over a live player that is ready or asks the list for one and
 * waits for the candidate's ready callback. The player's signals then move the clock and end the
 * sound, and the growth animation feeds into the size of the next view built.
 */
#include "app/features/messages/video_note_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/messages/looping_video.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/features/messages/photo_view.h"
#include "app/features/messages/video_thumb.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/video_player.h"
#include "tdlib_ex/td_api.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

constexpr double kEmptyDisc = 0.26;
constexpr double kShade = 0.45;
constexpr double kRingStroke = 2.5;
constexpr double kRingInset = 12;
constexpr double kNotePlayIcon = 54;
constexpr double kPlayShadePad = 11;
// These two are shares of the box, so the pill moves along as the circle grows: a box of 240 puts
// it 14.4 in from the left and 9.6 up from the bottom. The paddings below are fixed lengths.
constexpr double kPillLeft = 0.06;
constexpr double kPillBottom = 0.04;
constexpr double kPillRadius = 12;
constexpr double kPillPadX = 8;
constexpr double kPillPadY = 3;
constexpr double kClockSize = 12.5;
constexpr double kDot = 6;
constexpr double kMutedIcon = 13;
constexpr double kPillGap = 5;
const QColor kInk(255, 255, 255);

}  // namespace

// ---- the view -----------------------------------------------------------------------------------

VideoNoteView::VideoNoteView(std::shared_ptr<const td_api::Message> message,
                             std::shared_ptr<const td_api::VideoNote> note, bool viewed, double maxWidth,
                             const MediaContext& context)
    : message_(std::move(message)), note_(std::move(note)), viewed_(viewed) {
  // Without the list's width (a bubble painted alone) the media room stands in for it.
  screenWidth_ = context.screenWidth > 0 ? context.screenWidth : maxWidth;
  // The size is settled once, here, from the growth at this moment, which is why every animation
  // step needs a new view. At a screen width of 400 the side is 240 at growth 0, 292 at 0.5 and
  // 344 at 1.
  const VideoNoteState* now = message_ != nullptr ? VideoNoteState::of(context.host, message_->id) : nullptr;
  const double growth = now != nullptr ? now->growth() : 0;
  const double side = previewSide(screenWidth_) + (soundSide(screenWidth_) - previewSide(screenWidth_)) * growth;
  size_ = QSizeF(std::floor(side), std::floor(side));
}

// The cap takes over on wide lists: a width of 500 already reaches 300 here, and 420 instead of
// 430 for the sound's side.
double VideoNoteView::previewSide(double screenWidth) { return std::min(kPreviewShare * screenWidth, kPreviewMax); }
double VideoNoteView::soundSide(double screenWidth) { return std::min(kSoundShare * screenWidth, kSoundMax); }

QString VideoNoteView::clockOf(std::int64_t seconds) {
  // A negative count shows as 00:00. Minutes are not wrapped at 60, so 3,725 s give 62:05.
  seconds = std::max<std::int64_t>(0, seconds);
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::int64_t VideoNoteView::owner() const { return message_ != nullptr ? message_->id : 0; }

std::shared_ptr<const td_api::File> VideoNoteView::file(MediaHost* host) const {
  // Without a host there is nobody to follow the file, so the copy that came with the note has to
  // do. The note itself must not be null.
  if (host == nullptr) return note_->video;
  return host->file(note_->video, true, owner());
}

QString VideoNoteView::localPath(MediaHost* host) const {
  const std::shared_ptr<const td_api::File> now = file(host);
  return isOnDisk(now.get()) ? QString::fromStdString(now->local->path) : QString();
}

VideoNoteState* VideoNoteView::state(const MediaHost* host) const { return VideoNoteState::of(host, owner()); }

bool VideoNoteView::soundMode(const MediaHost* host) const {
  const VideoNoteState* s = state(host);
  return s != nullptr && s->sound();
}

std::int64_t VideoNoteView::clockSeconds(const MediaHost* host) const {
  const VideoNoteState* s = state(host);
  if (s != nullptr && s->sound() && s->player() != nullptr) {
    // Whole seconds, rounded down: 12,400 ms left show as 00:12. The clamp covers a position past
    // the duration, or a duration still at 0.
    const VideoPlayerState& st = s->player()->state();
    return std::max<std::int64_t>(0, st.durationMs - st.positionMs) / 1000;
  }
  return note_->duration;
}

QPainterPath VideoNoteView::circle(const QRectF& box) const {
  QPainterPath path;
  path.addEllipse(box);
  return path;
}

void VideoNoteView::paintPicture(QPainter& p, const QRectF& box, MediaHost* host) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The clip lasts until the restore below, so the ring, icon and pill of paintLayers are not cut
  // by the circle.
  p.setClipPath(circle(box));
  MediaPicture picture;
  if (note_->thumbnail != nullptr) {
    picture.file = host != nullptr ? host->file(note_->thumbnail->file, true, owner()) : note_->thumbnail->file;
  }
  picture.minithumbnail = note_->minithumbnail;
  // The false stands where VideoThumb passes its covered state: a round note is drawn without a
  // spoiler cover.
  paintMediaPicture(p, box, host, picture, owner(), false, blackAt(kEmptyDisc));
  p.restore();
}

void VideoNoteView::paintLayers(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  const std::shared_ptr<const td_api::File> now = file(host);
  const VideoNoteState* s = state(host);
  const bool sound = s != nullptr && s->sound();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!isOnDisk(now.get())) {
    const QRectF ring(box.center().x() - kRingBox / 2, box.center().y() - kRingBox / 2, kRingBox, kRingBox);
    p.setPen(Qt::NoPen);
    p.setBrush(blackAt(kShade));
    p.drawEllipse(ring);
    QPen pen(kInk, kRingStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc = ring.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
    // The expected size stands in while the exact one is 0. If both are 0, or there is no local
    // part, no fraction can be worked out and the turning arc is drawn instead.
    const std::int64_t size = now == nullptr ? 0 : (now->size != 0 ? now->size : now->expectedSize);
    if (size >= 1 && now->local != nullptr) {
      const double done =
          std::clamp(static_cast<double>(now->local->downloadedSize) / static_cast<double>(size), 0.0, 1.0);
      // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting at
      // 90 * 16 puts the start at the top, and the negative span runs clockwise: a quarter
      // downloaded gives -1440.
      p.drawArc(arc, 90 * 16, -static_cast<int>(std::lround(done * 360 * 16)));
    } else {
      // The angle comes from a running clock and not from a stored step, so a late frame does not
      // slow the turn. Each paint must ask for the next frame, or the arc would stand still.
      const double turn = std::fmod(static_cast<double>(spinClock().elapsed()), kSpinTurnMs) / kSpinTurnMs;
      p.drawArc(arc, static_cast<int>(std::lround((90 - turn * 360) * 16)), -static_cast<int>(kSpinArc * 360 * 16));
      if (host != nullptr) host->requestFrame();
    }
  }
  // A pause leaves the sound mode on, so this shows for a paused note but not for the muted
  // preview. The shade is 54 + 2 * 11 = 76 across.
  if (sound && s->player() != nullptr && !s->player()->state().playing) {
    // On a shade of its own: a white icon alone vanishes on a bright frame.
    const double shade = kNotePlayIcon + 2 * kPlayShadePad;
    p.setPen(Qt::NoPen);
    p.setBrush(blackAt(kShade));
    p.drawEllipse(QRectF(box.center().x() - shade / 2, box.center().y() - shade / 2, shade, shade));
    paintIcon(p, Icon::Play,
              QRectF(box.center().x() - kNotePlayIcon / 2, box.center().y() - kNotePlayIcon / 2, kNotePlayIcon,
                     kNotePlayIcon),
              kInk);
  }
  const QFont font = theme.font(kClockSize);
  const QFontMetricsF metrics(font);
  const QString clock = clockOf(clockSeconds(host));
  // The width is added up before anything is drawn, and the drawing below must step x through the
  // same parts in the same order. With a clock 34 wide, the pill is 50 with sound, 68 for a viewed
  // preview and 79 with the dot as well.
  double width = kPillPadX + metrics.horizontalAdvance(clock) + kPillPadX;
  const bool dot = !sound && !viewed_;
  if (dot) width += kPillGap + kDot;
  if (!sound) width += kPillGap + kMutedIcon;
  const double height = std::max(metrics.height(), kMutedIcon) + 2 * kPillPadY;
  const QRectF pill(box.left() + kPillLeft * box.width(), box.bottom() - kPillBottom * box.height() - height, width,
                    height);
  p.setPen(Qt::NoPen);
  p.setBrush(blackAt(kShade));
  // Never more than half the height, so a low pill gets round ends: a height of 21 gives a radius
  // of 10.5.
  const double radius = std::min(kPillRadius, height / 2);
  p.drawRoundedRect(pill, radius, radius);
  p.setFont(font);
  p.setPen(kInk);
  double x = pill.left() + kPillPadX;
  p.drawText(QRectF(x, pill.top(), metrics.horizontalAdvance(clock) + 1, height),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, clock);
  x += metrics.horizontalAdvance(clock);
  if (dot) {
    x += kPillGap;
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QRectF(x, pill.center().y() - kDot / 2, kDot, kDot));
    x += kDot;
  }
  if (!sound) {
    x += kPillGap;
    paintIcon(p, Icon::VolumeOff, QRectF(x, pill.center().y() - kMutedIcon / 2, kMutedIcon, kMutedIcon), kInk);
  }
  p.restore();
}

void VideoNoteView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  paintPicture(p, box, host);
  paintLayers(p, box, host, theme);
}

std::optional<LivePreviewHost::Candidate> VideoNoteView::liveCandidate(const QRectF& box, MediaHost* host,
                                                                       const QWidget* view) const {
  // Asking for the path also asks the host for the file, so a note that is no candidate yet still
  // gets its download going.
  const QString path = localPath(host);
  if (path.isEmpty()) return std::nullopt;
  LivePreviewHost::Candidate candidate;
  candidate.box = box;
  candidate.path = path;
  candidate.autoplay = VideoThumb::motionOf(host).videos;
  // The shape is relative to the box's own corner, not to the row, hence the empty origin.
  candidate.shape = circle(QRectF(QPointF(), box.size()));
  candidate.failurePrefix = "video note failed: ";
  // Stays true through a pause, since pausing does not leave the sound mode.
  candidate.keep = soundMode(host);
  // Bubbles are rebuilt at will: the painters keep a view of their own.
  auto shared = std::make_shared<VideoNoteView>(*this);
  // The callbacks may outlive the list or the widget, so both are held weakly. The picture can be
  // painted with a null host, but the overlay needs the widget for its theme and is skipped
  // without it. The copied view keeps the viewed flag it had here, while the clock and sound mode
  // are read afresh at each paint.
  QPointer<MediaHost> media(host);
  candidate.placeholder = [shared, media](QPainter& p, const QRectF& at) { shared->paintPicture(p, at, media.data()); };
  candidate.overlay = [shared, media, widget = QPointer<const QWidget>(view)](QPainter& p, const QRectF& at) {
    if (widget) shared->paintLayers(p, at, media.data(), themeOf(widget.data()));
  };
  const std::int64_t id = owner();
  // The state is looked up when the player arrives, not now, because a first tap may create it in
  // between. A note that was not tapped has none, and its preview stays muted.
  candidate.ready = [media, id](LocalVideoPlayer& player) {
    if (VideoNoteState* s = VideoNoteState::of(media.data(), id)) s->playerReady(player);
  };
  return candidate;
}

bool VideoNoteView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget*) const {
  // The corners of the box do not belong to the note. Inside the circle the tap counts as used
  // even when nothing can be played.
  if (!circle(box).contains(at)) return false;
  const QString path = localPath(&host);
  // Waiting for the file, or a file that cannot be played: nothing.
  if (path.isEmpty() || LoopingVideo::hasFailed(path) || message_ == nullptr) return true;
  VideoNoteState::ensure(host, message_).tap(path);
  return true;
}

// ---- the sound playback -------------------------------------------------------------------------

VideoNoteState::VideoNoteState(MediaHost& host, std::shared_ptr<const td_api::Message> message)
    : QObject(&host), host_(host), message_(std::move(message)) {
  grow_.setDuration(kGrowMs);
  grow_.setEasingCurve(QEasingCurve::OutCubic);
  // The growth must be stored before the signal goes out, because the view rebuilt in answer reads
  // it to work out its size.
  connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    growth_ = value.toDouble();
    Q_EMIT host_.sizeChanged(message_->id);
  });
}

VideoNoteState::~VideoNoteState() {
  // The base class would drop these connections too, but only after the members are gone. Cutting
  // them first keeps a player signal from reaching a half-destroyed state.
  disconnect(ticks_);
  disconnect(ends_);
  disconnect(gone_);
}

LocalVideoPlayer* VideoNoteState::player() const { return player_.data(); }

VideoNoteState* VideoNoteState::of(const MediaHost* host, std::int64_t messageId) {
  // The host can keep other kinds of state under a message id; the cast turns those into null as
  // well.
  return host != nullptr ? dynamic_cast<VideoNoteState*>(host->state(messageId)) : nullptr;
}

VideoNoteState& VideoNoteState::ensure(MediaHost& host, const std::shared_ptr<const td_api::Message>& message) {
  if (VideoNoteState* s = of(&host, message->id)) return *s;
  auto* made = new VideoNoteState(host, message);
  host.setState(message->id, made);
  return *made;
}

void VideoNoteState::tap(const QString& path) {
  // Only a player still in sound mode is toggled. After the end sound_ is false, so the next tap
  // goes down the path below and starts again from the beginning.
  if (sound_ && player_ != nullptr && !player_->isReleased()) {
    if (player_->state().playing) {
      player_->pause();
    } else {
      player_->play();
    }
    changed();
    return;
  }
  // Set before asking, so that playerReady can tell a requested player from an ordinary muted
  // preview. It stays set until the sound starts or the player is lost.
  wantSound_ = true;
  // The list's live preview of this note may already hold a ready player.
  if (auto* live = dynamic_cast<LoopingVideo*>(LivePlayerSlot::instance().owner());
      live != nullptr && live->path() == path && live->isReady() && live->player() != nullptr) {
    enterSound(*live->player());
    return;
  }
  // Otherwise the list opens the player for this note now, whatever the middle rule chose.
  Q_EMIT host_.liveWanted(message_->id);
}

void VideoNoteState::playerReady(LocalVideoPlayer& player) {
  if (!wantSound_) return;
  enterSound(player);
}

void VideoNoteState::enterSound(LocalVideoPlayer& player) {
  wantSound_ = false;
  // A replay usually gets the same player, whose connections outlast the end of the sound. Without
  // dropping them first, each signal would be handled twice.
  disconnect(ticks_);
  disconnect(ends_);
  disconnect(gone_);
  player_ = &player;
  ticks_ = connect(&player, &LocalVideoPlayer::changed, this, &VideoNoteState::onTick);
  ends_ = connect(&player, &LocalVideoPlayer::ended, this, &VideoNoteState::onEnded);
  gone_ = connect(&player, &QObject::destroyed, this, &VideoNoteState::lost);
  // Set before the player is touched, so that signals it sends during the calls below are treated
  // as part of the sound playback.
  sound_ = true;
  player.setLooping(false);
  player.seek(0);
  player.setVolume(1);
  player.play();
  animateTo(1);
  changed();
  // Comes last so that a missing account cannot hold up the playback. It runs at every entry into
  // sound, replays included.
  sendOpened();
}

void VideoNoteState::sendOpened() {
  if (message_->isOutgoing) return;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = host_.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("video note: no account: ") + e.what());
    return;
  }
  if (account == nullptr) return;
  // The viewed dot goes when the server's change of the content arrives.
  spawnIgnoringFailure(detail::discardValue(account->send(td_api::OpenMessageContent(message_->chatId, message_->id))));
}

// Also reached from the player's destroyed signal, when the object can no longer be used, so
// nothing here calls the player. A tap still waiting for its player is given up too.
void VideoNoteState::lost() {
  disconnect(ticks_);
  disconnect(ends_);
  disconnect(gone_);
  player_ = nullptr;
  wantSound_ = false;
  // A player lost after the sound had ended changes nothing on screen, so there is nothing to
  // shrink or repaint.
  if (!sound_) return;
  sound_ = false;
  animateTo(0);
  changed();
}

void VideoNoteState::onTick() {
  if (player_ == nullptr) return;
  if (player_->isReleased()) {
    lost();
    return;
  }
  // The connections stay after the end so that a release is still noticed, but the muted loop's
  // ticks need no repaint from here.
  if (!sound_) return;
  // A pause, or the moment between a seek and play, is not the end: the position rule needs a
  // known duration (isAtEnd), and `ended` says so for the rest.
  if (isAtEnd(player_->state())) {
    onEnded();
    return;
  }
  changed();
}

void VideoNoteState::onEnded() {
  // The end can be reported twice, by the position in onTick and by the ended signal; the cleared
  // flag makes the second report do nothing.
  if (!sound_ || player_ == nullptr) return;
  // Cleared before the calls on the player below, whose change signals would otherwise lead back
  // here through onTick.
  sound_ = false;
  animateTo(0);
  LocalVideoPlayer& player = *player_;
  const bool videos = VideoThumb::motionOf(&host_).videos;
  player.setVolume(0);
  player.setLooping(true);
  // With video autoplay on, the player goes back to being the muted, looping preview. With it off,
  // it is only moved back to the start.
  if (videos) {
    player.play();
  } else {
    player.seek(0);
  }
  changed();
}

void VideoNoteState::animateTo(double target) {
  // Starting from the current growth avoids a jump when the direction turns midway: a sound lost
  // at 0.4 shrinks from 0.4 to 0.
  grow_.stop();
  if (growth_ == target) return;
  grow_.setStartValue(growth_);
  grow_.setEndValue(target);
  grow_.start();
}

// A repaint is enough for the clock, icon and pill, which are read from this state while painting.
// Changes of size go through the animation instead.
void VideoNoteState::changed() { Q_EMIT host_.repaintNeeded(); }

}  // namespace norvel
