/*
 * Shows one call from its ringing to its rating and hands the user's clicks to the session or the
 * service. The session holds the state of the call; refresh() reads it, sets the texts, looks and
 * visibility of the widgets, then has relayout() place them and the text layer repaint. It runs
 * when the session reports a change, when language or theme change, when the own camera's
 * visibility has to change, and by a ticker during an active call. An ended session is closed by a
 * rating, by skipping it or by the page going away, and sessionClosed_ keeps the last of these
 * from asking again.
 */
#include "app/features/calls/call_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/calls/webrtc/video_renderer.h"
#include "app/core/calls/webrtc/video_view.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/theme.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/call_colors.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/call_session.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace norvel {

namespace {

// Distances in logical pixels: kEdge is the side margin of the emojis, the own picture and the
// controls, kTextMargin that of the texts.
constexpr int kEdge = 16;
constexpr int kTopGap = 12;
constexpr int kPreviewTop = 56;
constexpr int kPreviewRadius = 12;
constexpr int kTextMargin = 24;
constexpr int kControlsBottom = 40;
constexpr double kEmojiSize = 22;
constexpr double kNameSize = 26;

// Null, for a user the cache does not hold, gives an empty name; the texts are then built with
// that.
QString firstNameOf(const td_api::User* user) { return user ? QString::fromStdString(user->firstName) : QString(); }

QString fullNameOf(const td_api::User* user) {
  if (!user) return {};
  // Trimming drops the joining blank when one of the names is empty: "Ann" and "" give "Ann", not
  // "Ann ".
  return QString(QString::fromStdString(user->firstName) + u' ' + QString::fromStdString(user->lastName)).trimmed();
}

// A text with a one-pixel shade under it, readable over bright video.
void drawShaded(QPainter& p, const QRect& box, int flags, const QString& text, const QColor& ink, const QColor& shade) {
  p.setPen(shade);
  p.drawText(box.translated(0, 1), flags, text);
  p.setPen(ink);
  p.drawText(box, flags, text);
}

// The texts of the page, above the other party's video and under the controls.
class TextLayer final : public QWidget {
 public:
  TextLayer(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    // The layer is as large as the page, so it must let clicks through to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// The user's own camera: a small rounded picture, mirrored; a click switches the camera.
class PreviewTile final : public QWidget {
 public:
  PreviewTile(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  // Null is allowed and leaves the tile with its dark ground. The old connection goes first, or
  // frames of the former renderer would still repaint the tile.
  void setRenderer(webrtc::VideoRenderer* renderer) {
    if (renderer_ == renderer) return;
    disconnect(frames_);
    renderer_ = renderer;
    if (renderer)
      frames_ = connect(renderer, &webrtc::VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CallColors colors = CallColors::of(themeOf(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kPreviewRadius, kPreviewRadius);
    // The ground comes first, so the tile has a body even when there is no frame to lay on it.
    p.fillPath(shape, colors.gradientBottom);
    const QImage frame = renderer_ ? renderer_->frame() : QImage();
    const QRect source = webrtc::VideoView::coverSource(frame.size(), size());
    if (!source.isEmpty()) {
      // The frame drawn once, mirrored, into a tile-sized picture laid on as the rounded
      // shape's brush: much cheaper than clipping a scaled drawing to the curve.
      const qreal ratio = devicePixelRatioF();
      const QSize pixels = size() * ratio;
      // The cache key of an image changes with its content, so a repaint without a new frame
      // reuses the scaled picture. The size is compared as well, since a new tile size or pixel
      // ratio needs a new picture of the same frame.
      if (frame.cacheKey() != scaledKey_ || scaled_.size() != pixels) {
        scaled_ = QImage(pixels, QImage::Format_RGB32);
        scaled_.setDevicePixelRatio(ratio);
        QPainter into(&scaled_);
        into.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving by the width and then flipping x mirrors within the tile: in a tile 100 wide, x =
        // 10 lands at 90. Without the move the picture would fall left of the tile.
        into.translate(width(), 0);
        into.scale(-1, 1);
        into.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), frame, source);
        scaledKey_ = frame.cacheKey();
      }
      const QBrush brush(scaled_);
      p.setPen(Qt::NoPen);
      p.setBrush(brush);
      p.drawPath(shape);
    }
    p.setPen(QPen(colors.buttonIdle, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release within the tile, so dragging off it before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
  QPointer<webrtc::VideoRenderer> renderer_;
  QMetaObject::Connection frames_;
  QImage scaled_;
  qint64 scaledKey_ = 0;
};

// relayout() measures with these fonts and paintTexts() draws with them; if the two differed,
// texts would no longer fit their boxes.
QFont bodyFont(const Theme& theme) { return theme.font(theme.typography.bodyLarge); }
QFont hintFont(const Theme& theme) { return theme.font(theme.typography.bodyMedium); }
QFont nameFont(const Theme& theme) { return theme.font(kNameSize, 700); }

}  // namespace

QString callStatusText(const calls::CallSession& session, const Strings& strings, const QString& firstName) {
  using calls::CallPhase;
  // An error goes before the phase, so a failed call says why whatever phase it is in.
  if (const auto& error = session.error()) {
    if (error->message == "USER_PRIVACY_RESTRICTED")
      return strings.t(u"call_privacy_restricted", {{QStringLiteral("name"), firstName}});
    return strings.t(u"call_failed", {{QStringLiteral("name"), firstName}});
  }
  switch (session.phase()) {
    case CallPhase::Ringing:
      // The session must have its call here, as it is read without a check.
      if (session.call()->isOutgoing) return strings.t(u"call_ringing");
      return strings.t(session.call()->isVideo ? u"call_incoming_video" : u"call_incoming");
    case CallPhase::Connecting:
      return strings.t(u"call_connecting");
    case CallPhase::Active:
      // Changes with time and not with an event, which is why the page has a ticker.
      return formatDuration(session.duration());
    case CallPhase::Ended:
      break;
  }
  // Reached for an ended call without an error. Reasons other than the three below read as a plain
  // end.
  const td_api::CallDiscardReason* reason = session.discardReason().get();
  if (td_api::is<td_api::CallDiscardReasonMissed>(reason)) return strings.t(u"call_missed");
  if (td_api::is<td_api::CallDiscardReasonDisconnected>(reason)) return strings.t(u"call_failed");
  if (td_api::is<td_api::CallDiscardReasonDeclined>(reason)) return strings.t(u"call_declined");
  return strings.t(u"call_ended");
}

// The session must not be null: the clock is taken from its account, through the member, as the
// parameter has been moved from. The service may be null; accepting then goes straight to the
// session, and nobody is asked to close it.
CallScreen::CallScreen(ProviderContainer& container, std::shared_ptr<calls::CallSession> session,
                       calls::CallService* service, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), service_(service), clock_(session_->account().clock()) {
  setObjectName(QStringLiteral("norvel.call"));
  // Qt does not clear the background of such a widget, so the page has to cover all of itself:
  // with the gradient in paintEvent(), or with the other party's video, which gets the full page
  // in relayout().
  setAttribute(Qt::WA_OpaquePaintEvent);

  // Children made later lie above earlier ones, so the order here is the stacking: video, texts,
  // then the avatar and the controls.
  remote_ = new webrtc::VideoView(this);
  remote_->setRenderer(session_->remoteRenderer());
  remote_->setMirrored(false);
  remote_->hide();
  texts_ = new TextLayer([this](QPainter& p) { paintTexts(p); }, this);
  avatar_ = new UserAvatar(container, session_->call()->userId, kAvatar, false, this);

  emojis_ = new CallTextButton(kEmojiSize, 400, this);
  // A click on the emojis shows or hides the hint; the refresh is needed because the hint takes
  // room and moves the texts below it.
  connect(emojis_, &QAbstractButton::clicked, this, [this] {
    catchAll("call key hint", [&] {
      showKeyHint_ = !showKeyHint_;
      refresh();
    });
  });

  preview_ = new PreviewTile([this] { spawn(session_->switchCamera(), "call camera switch"); }, this);
  static_cast<PreviewTile*>(preview_)->setRenderer(session_->localRenderer());
  preview_->hide();
  if (webrtc::VideoRenderer* local = session_->localRenderer()) {
    connect(local, &webrtc::VideoRenderer::frameChanged, this, [this] {
      catchAll("call preview", [&] {
        const bool wanted = session_->videoOn() && session_->phase() != calls::CallPhase::Ended;
        // This runs at each camera frame, so the full refresh is kept for a mismatch: hidden
        // though wanted, or shown though not wanted. The first frame after the camera goes on
        // brings the tile up this way.
        if (preview_->isHidden() == wanted) refresh();
      });
    });
  }

  // The labels are empty because the refresh at the end of the constructor fills them in.
  decline_ = new RoundButton(CallGlyph::HangUp, {}, RoundButton::Fill::Decline, this);
  accept_ = new RoundButton(CallGlyph::Handset, {}, RoundButton::Fill::Accept, this);
  speaker_ = new RoundButton(CallGlyph::SpeakerQuiet, {}, RoundButton::Fill::Plain, this);
  video_ = new RoundButton(CallGlyph::CameraOff, {}, RoundButton::Fill::Plain, this);
  mute_ = new RoundButton(CallGlyph::Mic, {}, RoundButton::Fill::Plain, this);
  end_ = new RoundButton(CallGlyph::HangUp, {}, RoundButton::Fill::Decline, this);
  // Declining and ending are the same request to the session; the two buttons differ in when they
  // are shown.
  connect(decline_, &QAbstractButton::clicked, this, [this] { spawn(session_->hangUp(), "call decline"); });
  connect(accept_, &QAbstractButton::clicked, this, [this] { spawn(accept(), "call accept"); });
  connect(speaker_, &QAbstractButton::clicked, this, [this] { spawn(session_->toggleSpeaker(), "call speaker"); });
  connect(video_, &QAbstractButton::clicked, this, [this] { spawn(session_->toggleVideo(), "call video"); });
  connect(mute_, &QAbstractButton::clicked, this, [this] { catchAll("call mute", [&] { session_->toggleMute(); }); });
  connect(end_, &QAbstractButton::clicked, this, [this] { spawn(session_->hangUp(), "call hang-up"); });
  // The star at index i stands for the rating i + 1, and relayout() counts on there being five.
  for (int rating = 1; rating <= 5; ++rating) {
    auto* star = new StarButton(rating, this);
    connect(star, &QAbstractButton::clicked, this, [this, rating] { spawn(rate(rating), "call rating"); });
    stars_.push_back(star);
  }
  skip_ = new CallTextButton(themeOf(this).typography.labelLarge.size, 500, this);
  connect(skip_, &QAbstractButton::clicked, this, [this] { catchAll("call rating skip", [&] { skipRating(); }); });

  changes_ = session_->listen(this, [this] { catchAll("call page", [&] { refresh(); }); });
  scheduleTick();
  refresh();
  // The texts and their sizes follow the window's language and theme.
  followTexts(this, [this] { refresh(); });
}

// The ticker and the subscription stop first, so that neither refreshes a page that is being taken
// apart.
CallScreen::~CallScreen() {
  ticker_.reset();
  changes_.cancel();
  closeEndedSession();
}

// The page may be hidden for good before it is deleted, so both this and the destructor ask for
// the closing; the flag set by the first makes the second do nothing.
void CallScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden because its route closed (the user left it, or the scope removed it for a newer
  // call), not because something covers it.
  if (!isStillShown(this)) closeEndedSession();
}

void CallScreen::closeEndedSession() {
  // An ended call whose page goes is done with: a rating not given is skipped. Later, so that
  // the scope and the navigator are not re-entered while they close the page.
  if (sessionClosed_ || !service_ || session_->phase() != calls::CallPhase::Ended || session_->disposed()) return;
  sessionClosed_ = true;
  // The queued call holds the session and a guarded service pointer, not the page, which may be
  // deleted by the time it runs. With the service as its context the call is dropped if the
  // service goes first.
  QMetaObject::invokeMethod(
      service_.data(),
      [service = service_, session = session_] {
        if (service) service->close(session);
      },
      Qt::QueuedConnection);
}

// While the call rings, connects or is active the answer is no; after its end the page may go, and
// closeEndedSession() then sees to the session.
bool CallScreen::allowClose() { return session_->phase() == calls::CallPhase::Ended; }

// These ask isHidden() and not isVisible(), which is false for each child as long as the page
// itself is not on the screen. The layout made in the constructor would then place nothing.
bool CallScreen::showsAvatar() const { return !avatar_->isHidden(); }
bool CallScreen::showsRemoteVideo() const { return !remote_->isHidden(); }
bool CallScreen::showsPreview() const { return !preview_->isHidden(); }

// The order here is the order in the row, left to right. An incoming ringing call gives decline
// and accept, a call under way the other four, an ended one none; relayout() tells the cases apart
// by the count.
std::vector<RoundButton*> CallScreen::controls() const {
  std::vector<RoundButton*> shown;
  for (RoundButton* button : {decline_, accept_, speaker_, video_, mute_, end_}) {
    if (!button->isHidden()) shown.push_back(button);
  }
  return shown;
}

void CallScreen::scheduleTick() {
  // A single shot armed anew each time, in other phases too, so the duration starts to run without
  // anyone starting the ticker when the call becomes active.
  ticker_ = clock_.singleShot(kTick, this, [this] {
    catchAll("call ticker", [&] {
      // Just the shown duration needs the tick; other changes arrive through the session's
      // listener.
      if (session_->phase() == calls::CallPhase::Active && !session_->disposed() && isStillShown(this)) refresh();
      scheduleTick();
    });
  });
}

void CallScreen::refresh() {
  using calls::CallPhase;
  const Strings strings = stringsOf(this);
  const calls::CallSession& s = *session_;
  const auto user = s.account().users.value(s.call()->userId);
  const QString first = firstNameOf(user.get());
  name_ = fullNameOf(user.get());
  status_ = callStatusText(s, strings, first);
  // What a screen reader says of the page: who is called and how the call stands.
  setAccessibleName(name_);
  setAccessibleDescription(status_);
  hint_ = strings.t(u"call_key_hint", {{QStringLiteral("name"), first}});
  // An empty text is the sign for relayout() to leave the line and its gap out.
  peerMuted_ = s.peerMuted() && s.phase() == CallPhase::Active
                   ? strings.t(u"call_peer_muted", {{QStringLiteral("name"), first}})
                   : QString();
  rating_ = strings.t(u"call_rate");

  QStringList emojis;
  for (const QString& emoji : s.emojis()) emojis.push_back(emoji);
  emojis_->setText(emojis.join(u' '));
  emojis_->setVisible(!emojis.isEmpty());
  // Without the emojis there is nothing left to click the hint away with, so it closes along with
  // them.
  if (emojis.isEmpty()) showKeyHint_ = false;

  // After the end no picture comes any more: the gradient and the avatar are back.
  const bool remoteVideo = s.peerVideo() && s.phase() != CallPhase::Ended;
  remote_->setVisible(remoteVideo);
  avatar_->setVisible(!remoteVideo);
  // The own picture once the camera gives one: before, an empty box would stand there.
  preview_->setVisible(s.videoOn() && s.phase() != CallPhase::Ended && s.localRenderer() &&
                       !s.localRenderer()->frame().isNull());

  const bool ended = s.phase() == CallPhase::Ended;
  const bool incomingRinging = !s.call()->isOutgoing && s.phase() == CallPhase::Ringing;
  // After a successful accept the session may still be ringing for a moment. accepted_ keeps both
  // buttons disabled until the phase moves on, and is cleared here once it has.
  if (!incomingRinging) accepted_ = false;
  ratingShown_ = ended && s.needRating();
  // An outgoing call that still rings counts as well, so the caller can already mute or hang up.
  const bool inCall = !ended && !incomingRinging;

  decline_->setLabel(strings.t(u"decline"));
  accept_->setLabel(strings.t(u"accept"));
  accept_->setGlyph(s.call()->isVideo ? CallGlyph::Camera : CallGlyph::Handset);
  decline_->setVisible(incomingRinging);
  accept_->setVisible(incomingRinging);
  // Declining is blocked along with accepting, so the two requests cannot cross. When accepting
  // fails, both flags are false and the buttons work again.
  decline_->setEnabled(!accepting_ && !accepted_);
  accept_->setEnabled(!accepting_ && !accepted_);

  speaker_->setLabel(strings.t(u"call_speaker"));
  speaker_->setGlyph(s.speakerOn() ? CallGlyph::SpeakerLoud : CallGlyph::SpeakerQuiet);
  speaker_->setHighlighted(s.speakerOn());
  video_->setLabel(strings.t(u"call_video_short"));
  video_->setGlyph(s.videoOn() ? CallGlyph::Camera : CallGlyph::CameraOff);
  video_->setHighlighted(s.videoOn());
  mute_->setLabel(strings.t(u"call_mute"));
  mute_->setGlyph(s.muted() ? CallGlyph::MicOff : CallGlyph::Mic);
  mute_->setHighlighted(s.muted());
  end_->setLabel(strings.t(u"call_end"));
  for (RoundButton* button : {speaker_, video_, mute_, end_}) button->setVisible(inCall);

  // After a rating the stars stay in view but disabled until closing the session removes the page.
  for (StarButton* star : stars_) {
    star->setVisible(ratingShown_);
    star->setEnabled(!rated_);
  }
  skip_->setText(strings.t(u"skip"));
  skip_->setVisible(ratingShown_);
  skip_->setEnabled(!rated_);

  // Has to come after the texts and visibilities above, which it measures and asks for. The
  // repaints are asked for separately, as setting an unchanged geometry triggers none.
  relayout();
  texts_->update();
  update();
}

// Works from both ends: y moves down past the emojis and the hint, controlsTop moves up from the
// bottom edge, and avatar, name and status go between them. It also runs on a resize alone, so it
// uses the texts and visibilities the last refresh() left behind.
void CallScreen::relayout() {
  const Theme& theme = themeOf(this);
  const int w = width();
  const int h = height();
  remote_->setGeometry(rect());
  texts_->setGeometry(rect());

  const QSize emojiSize = emojis_->sizeHint();
  // Set against the right edge: 120 wide on a page of 400 they start at 264. On a page of 140 that
  // would be 4, so they start at 16 and are cut to 108.
  emojis_->setGeometry(std::max(kEdge, w - kEdge - emojiSize.width()), kTopGap,
                       std::min(emojiSize.width(), w - 2 * kEdge), emojiSize.height());
  preview_->setGeometry(w - kEdge - kPreview.width(), kPreviewTop, kPreview.width(), kPreview.height());
  int y = kTopGap + emojiSize.height() + 8;

  // The hint keeps clear of the own picture at the right.
  const int hintRight = showsPreview() ? kEdge + kPreview.width() + 12 : kTextMargin;
  if (showKeyHint_) {
    const QFontMetrics metrics(hintFont(theme));
    // On a page 400 wide without the own picture this is 352; on a narrow one it stays at 80 at
    // least, so that wrapping still has a width to work with.
    const int width = std::max(80, w - kTextMargin - hintRight);
    // The height of 2000 is just ample room to measure in; the wrapped text's own height is what
    // counts.
    const QRect bound = metrics.boundingRect(QRect(0, 0, width, 2000), Qt::AlignHCenter | Qt::TextWordWrap, hint_);
    hintRect_ = QRect(kTextMargin, y, width, bound.height());
    y += bound.height() + 12;
  } else {
    // paintTexts() skips a text whose box is empty, so a hint closed earlier must not keep its old
    // one.
    hintRect_ = {};
  }

  // The controls from the bottom up.
  int controlsTop = h - kControlsBottom;
  const std::vector<RoundButton*> shown = controls();
  if (!shown.empty()) {
    // One height serves the row, as its buttons share the circle size and the label font.
    const int buttonHeight = shown.front()->sizeHint().height();
    controlsTop = h - kControlsBottom - buttonHeight;
    // Two buttons use a grid of four so that they stand far apart. On a page 400 wide the row is
    // 368, a column 92 and the left edge 16, so decline starts at 16 and accept at 292. On a page
    // of 1000 columns stop at 120 and the row is centred from 260.
    const int columns = static_cast<int>(shown.size()) == 2 ? 4 : static_cast<int>(shown.size());
    const int rowWidth = std::min(w - 2 * kEdge, columns * 120);
    const int column = rowWidth / columns;
    const int left = (w - rowWidth) / 2;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Two buttons stand at the two sides: in the first and the last of four columns.
      const int index = shown.size() == 2 ? (i == 0 ? 0 : 3) : static_cast<int>(i);
      shown[i]->setGeometry(left + index * column, controlsTop, column, buttonHeight);
    }
  }
  if (ratingShown_) {
    const QSize skip = skip_->sizeHint();
    // Stacked upwards from the bottom: the skip text, the stars above it, the question above them.
    // No round controls are shown after the end, so the space is free.
    const int skipTop = h - 24 - skip.height();
    skip_->setGeometry((w - skip.width()) / 2, skipTop, skip.width(), skip.height());
    const int starsTop = skipTop - 8 - StarButton::kSize;
    // Five stars of 44 with four gaps of 4 take 236, so on a page 400 wide the first starts at 82
    // and the second at 130.
    const int starsLeft = (w - 5 * StarButton::kSize - 4 * 4) / 2;
    for (int i = 0; i < 5; ++i) {
      stars_[i]->setGeometry(starsLeft + i * (StarButton::kSize + 4), starsTop, StarButton::kSize, StarButton::kSize);
    }
    const QFontMetrics metrics(bodyFont(theme));
    const QRect bound =
        metrics.boundingRect(QRect(0, 0, w - 2 * kTextMargin, 2000), Qt::AlignHCenter | Qt::TextWordWrap, rating_);
    ratingRect_ = QRect(kTextMargin, starsTop - 12 - bound.height(), w - 2 * kTextMargin, bound.height());
    // The question now bounds the space for name and status, so they keep clear of it.
    controlsTop = ratingRect_.top();
  } else {
    ratingRect_ = {};
  }

  // Avatar, name, status and the muted line, centred in what is left.
  const int nameHeight = QFontMetrics(nameFont(theme)).height();
  const int lineHeight = QFontMetrics(bodyFont(theme)).height();
  // A long failure text wraps, up to three lines.
  const int statusHeight = std::min(3 * lineHeight, QFontMetrics(bodyFont(theme))
                                                        .boundingRect(QRect(0, 0, w - 2 * kTextMargin, 2000),
                                                                      Qt::AlignHCenter | Qt::TextWordWrap, status_)
                                                        .height());
  const bool withAvatar = showsAvatar();
  // Has to add up the same heights and gaps that top steps through below; a change to one without
  // the other shifts the block or runs it into the controls.
  const int block =
      (withAvatar ? kAvatar + 20 : 0) + nameHeight + 6 + statusHeight + (peerMuted_.isEmpty() ? 0 : 6 + lineHeight);
  // Below the own picture when there is room for that, else beside it.
  if (showsPreview() && kPreviewTop + kPreview.height() + 12 + block <= controlsTop - 16) {
    y = std::max(y, kPreviewTop + kPreview.height() + 12);
  }
  // Two fifths of the spare height go above the block, which sets it a little above the middle: of
  // 300 pixels, 120 above and 180 below. When there is none, the block starts right at y.
  int top = y + std::max(0, (controlsTop - 16 - y - block) * 2 / 5);
  if (withAvatar) {
    avatar_->setGeometry((w - kAvatar) / 2, top, kAvatar, kAvatar);
    top += kAvatar + 20;
  }
  nameRect_ = QRect(kTextMargin, top, w - 2 * kTextMargin, nameHeight);
  top += nameHeight + 6;
  statusRect_ = QRect(kTextMargin, top, w - 2 * kTextMargin, statusHeight);
  top += statusHeight + 6;
  mutedRect_ = peerMuted_.isEmpty() ? QRect() : QRect(kTextMargin, top, w - 2 * kTextMargin, lineHeight);
}

void CallScreen::paintEvent(QPaintEvent*) {
  if (showsRemoteVideo()) return;
  QPainter p(this);
  p.fillRect(rect(), CallColors::of(themeOf(this)).gradient(QRectF(rect())));
}

// Called from the text layer's paint event. The layer covers the page from its top left corner, so
// the boxes relayout() made for the page fit here unchanged.
void CallScreen::paintTexts(QPainter& p) {
  const Theme& theme = themeOf(this);
  const CallColors colors = CallColors::of(theme);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (showsRemoteVideo()) {
    // Shades at the top and the bottom keep white texts readable over bright video.
    QLinearGradient top(0, 0, 0, height() * 0.35);
    top.setColorAt(0, colors.shade);
    top.setColorAt(1, Qt::transparent);
    // The fill ends where the gradient has run out: on a page 800 high the top shade covers 0 to
    // 280 and the bottom one 480 to 800.
    p.fillRect(QRect(0, 0, width(), height() * 35 / 100), top);
    QLinearGradient bottom(0, height(), 0, height() * 0.6);
    bottom.setColorAt(0, colors.shade);
    bottom.setColorAt(1, Qt::transparent);
    p.fillRect(QRect(0, height() * 60 / 100, width(), height() - height() * 60 / 100), bottom);
  }
  if (!hintRect_.isEmpty()) {
    p.setFont(hintFont(theme));
    drawShaded(p, hintRect_, Qt::AlignHCenter | Qt::TextWordWrap, hint_, colors.ink, colors.shade);
  }
  const QFont name = nameFont(theme);
  p.setFont(name);
  // The name has a single line and is elided, while the status below wraps within the height
  // measured for it.
  drawShaded(p, nameRect_, Qt::AlignCenter, QFontMetrics(name).elidedText(name_, Qt::ElideRight, nameRect_.width()),
             colors.ink, colors.shade);
  const QFont body = bodyFont(theme);
  const QFontMetrics bodyMetrics(body);
  p.setFont(body);
  drawShaded(p, statusRect_, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, status_, colors.inkMuted,
             colors.shade);
  if (!mutedRect_.isEmpty()) {
    drawShaded(p, mutedRect_, Qt::AlignCenter, bodyMetrics.elidedText(peerMuted_, Qt::ElideRight, mutedRect_.width()),
               colors.inkMuted, colors.shade);
  }
  if (!ratingRect_.isEmpty()) {
    drawShaded(p, ratingRect_, Qt::AlignHCenter | Qt::TextWordWrap, rating_, colors.ink, colors.shade);
  }
}

// The width decides how hint, status and question wrap, so their boxes are measured again and not
// just moved.
void CallScreen::resizeEvent(QResizeEvent*) { relayout(); }

QCoro::Task<void> CallScreen::accept() {
  // Covers a second click that gets in before the buttons are disabled, and one after a success
  // while the session still rings.
  if (accepting_ || accepted_) co_return;
  accepting_ = true;
  refresh();
  // The page can be deleted while the answer is awaited, for instance when the call ends. The
  // pointer tells so afterwards, and the copied session stays alive for the request.
  QPointer<QWidget> self(this);
  const std::shared_ptr<calls::CallSession> session = session_;
  // The service answers it: the current video chat gives up the microphone first.
  QPointer<calls::CallService> service = service_;
  const auto done = co_await guard(this, [&] { return service ? service->accept(session) : session->accept(); });
  if (!self) co_return;
  accepting_ = false;
  // An empty result means the request failed: accepted_ stays false and the refresh enables both
  // buttons for another try.
  accepted_ = done.has_value();
  refresh();
}

QCoro::Task<bool> confirmEndingCallToJoin(QPointer<QWidget> context) {
  // With its widget gone there is nobody to ask, and the answer is no: a call is not ended without
  // the user's consent.
  if (!context) co_return false;
  const Strings strings = stringsOf(context);
  ConfirmOptions options;
  options.message = strings.t(u"video_chat_end_call_message");
  options.confirmLabel = strings.t(u"video_chat_end_call_confirm");
  options.destructive = true;
  auto asking = confirm(context, strings.t(u"video_chat_end_call_title"), std::move(options));
  co_return co_await asking;
}

QCoro::Task<void> CallScreen::rate(int rating) {
  if (rated_) co_return;
  // Both flags are set before the wait, so a second star or the skip does nothing, and a page
  // closed meanwhile does not close the session while its rating is still on the way.
  rated_ = true;
  sessionClosed_ = true;  // by the rating, once it is answered
  refresh();
  // Copies, because the page may be gone after the wait; from there on no member is touched.
  QPointer<calls::CallService> service = service_;
  const std::shared_ptr<calls::CallSession> session = session_;
  (void)co_await guard(this, [&] { return session->rate(rating); });
  // Rated or not, the call is done with; closing it removes this page.
  if (service) service->close(session);
}

void CallScreen::skipRating() {
  // Does nothing while a rating is under way, as rate() closes the session itself.
  if (rated_) return;
  rated_ = true;
  sessionClosed_ = true;
  // Closes at once and not queued, since this comes from a click and not from the page being
  // closed.
  if (service_) service_->close(session_);
}

}  // namespace norvel
