/*
 * Paints what the user sees while a voice or video note records: the timer line, the layer over
 * the window with its button and camera picture, the pill of camera controls and the short
 * microphone tip. State arrives in two ways: the timer line is handed its values through
 * setState(), while the overlay asks its look callback afresh on each tick, paint and window
 * resize. The overlay and the control pill are siblings under the window, so their stacking order
 * has to be restored, overlay first and pill second. Static functions hold most of the geometry
 * and the timing curves, apart from the painting that uses them.
 */
#include "app/features/composer/recording_views.h"

#include "app/core/formatters/value_formatters.h"
#include "app/core/theme.h"
#include "app/features/composer/composer_glyphs.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kDot = 14;
constexpr double kTimeSize = 15.5;
constexpr int kSideInset = 14;

// Draws `text` from `x` on the baseline `y`, each digit centred in a cell `digitCell` wide.
double drawTabular(QPainter& p, const QString& text, double x, double y, double digitCell) {
  // Returns the x just past the last cell, which the caller uses to place what follows the text.
  const QFontMetricsF metrics(p.font());
  for (const QChar c : text) {
    // A digit 7 px wide in a 9 px cell starts 1 px in; other characters keep their own width, so
    // their cell adds nothing.
    const double width = c.isDigit() ? digitCell : metrics.horizontalAdvance(c);
    const double advance = metrics.horizontalAdvance(c);
    p.drawText(QPointF(x + (width - advance) / 2, y), QString(c));
    x += width;
  }
  return x;
}

// The widest of the ten digits in this font, so that none of them spills out of its cell.
double digitCellOf(const QFontMetricsF& metrics) {
  double cell = 0;
  for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, metrics.horizontalAdvance(QLatin1Char(c)));
  return cell;
}

}  // namespace

RecordingInfo::RecordingInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("recording_info"));
  setFixedHeight(kHeight);
  setMinimumWidth(120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A drag to the right counts as 0: the hint neither moves right nor changes its opacity.
void RecordingInfo::setState(std::chrono::milliseconds elapsed, bool locked, double dragX) {
  elapsed_ = elapsed;
  locked_ = locked;
  dragX_ = std::min(0.0, dragX);
  update();
}

// The tenths are cut off, not rounded: 3960 ms gives 9, where rounding would give a two-digit 10.
// A negative time is shown as zero.
QString RecordingInfo::timeText(std::chrono::milliseconds elapsed) {
  const auto ms = std::max<std::int64_t>(0, elapsed.count());
  return formatDuration(std::chrono::milliseconds(ms)) + u',' + QString::number((ms % 1000) / 100);
}

// Fades in proportion to the drag: -60 px gives 0.5, and from -84 px on it stays at 0.3, so the
// hint remains visible.
double RecordingInfo::hintOpacity(double dragX) { return std::clamp(std::min(0.0, dragX) / 120.0 + 1.0, 0.3, 1.0); }

// The hint moves half as far as the drag and stops at -80 px, reached at a drag of -160.
double RecordingInfo::hintShift(double dragX) { return std::max(std::min(0.0, dragX) / 2.0, -80.0); }

// Painting and the click test both use this rectangle, so the word and its click area stay
// together. It is the text's width plus 12 px on either side, centred, with 6 px left free above
// and below.
QRect RecordingInfo::cancelRect() const {
  if (!locked_) return {};
  const Theme& theme = themeOf(this);
  const QFontMetrics metrics(theme.font(theme.typography.labelLarge.size, QFont::DemiBold));
  const QString text = stringsOf(this).t(u"cancel").toUpper();
  const int width = metrics.horizontalAdvance(text) + 24;
  return QRect((this->width() - width) / 2, 6, width, height() - 12);
}

void RecordingInfo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  const double mid = height() / 2.0;

  // The dot fades in 300 ms between its two states, each 500 ms long.
  const auto ms = elapsed_.count();
  // Each half second starts at the opacity where the one before it ended, so the blink has no
  // jump. At 650 ms the phase is 150 and the dot is dimming: fade is 0.5 and the opacity 1.0 - 0.8
  // x 0.5 = 0.6. After 300 ms of a phase the value holds until the next one.
  const double phase = static_cast<double>(ms % 500);
  const bool dim = (ms / 500) % 2 == 1;
  const double fade = std::min(1.0, phase / 300.0);
  const double from = dim ? 1.0 : 0.2;
  const double to = dim ? 0.2 : 1.0;
  p.setPen(Qt::NoPen);
  p.setBrush(theme.error);
  p.setOpacity(from + (to - from) * fade);
  p.drawEllipse(QRectF(kSideInset, mid - kDot / 2.0, kDot, kDot));
  p.setOpacity(1.0);

  p.setFont(theme.font(kTimeSize));
  const QFontMetricsF timeMetrics(p.font());
  p.setPen(theme.text);
  // Centres the font's ascent and descent on the middle line: with an ascent of 15 and a descent
  // of 5 the baseline lies 5 px below it, and the text reaches 10 px each way.
  const double baseline = mid + (timeMetrics.ascent() - timeMetrics.descent()) / 2;
  const double timeEnd = drawTabular(p, timeText(elapsed_), kSideInset + kDot + 10, baseline, digitCellOf(timeMetrics));

  if (locked_) {
    const QRect box = cancelRect();
    p.setFont(theme.font(theme.typography.labelLarge.size, QFont::DemiBold));
    p.setPen(theme.error);
    p.drawText(box, Qt::AlignCenter, strings.t(u"cancel").toUpper());
    return;
  }
  const QFont hintFont = theme.font(theme.typography.bodyMedium);
  const QFontMetricsF metrics(hintFont);
  const double left = timeEnd + 12;
  const double room = width() - left - kSideInset;
  // Next to nothing would be left for the text after the chevron and its gap (22 px), so the hint
  // is dropped altogether.
  if (room <= 24) return;
  const double chevron = 20;
  // The text is shortened to what the chevron and the 2 px gap leave, so the width used below fits
  // the room.
  const QString hint = metrics.elidedText(strings.t(u"slide_to_cancel"), Qt::ElideRight, room - chevron - 2);
  const double used = chevron + 2 + metrics.horizontalAdvance(hint);
  // A hint that fills the room stops at the timer rather than sliding under it.
  const double x = std::max(left, left + (room - used) / 2 + hintShift(dragX_));
  p.save();
  p.setClipRect(QRectF(left, 0, room, height()));
  p.setOpacity(hintOpacity(dragX_));
  glyphs::paint(p, glyphs::kChevronLeft, QRectF(x, mid - chevron / 2, chevron, chevron), theme.hint);
  p.setFont(hintFont);
  p.setPen(theme.hint);
  p.drawText(QRectF(x + chevron + 2, 0, used - chevron - 2 + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, hint);
  p.restore();
}

// Unlocked, cancelRect() is empty and contains no point, so the release goes on to the base class.
// Without a callback it does so too.
void RecordingInfo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && cancelRect().contains(event->position().toPoint()) && onCancel_) {
    event->accept();
    onCancel_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// The event filter is what lets the overlay follow the window's size. The controls are children of
// the window, not of the overlay, because WA_TransparentForMouseEvents also shuts a widget's
// children off from the mouse. They are made after the overlay is raised, so they end up above it.
// tick() comes last: it places the controls for the first time and starts the timer.
RecordingOverlay::RecordingOverlay(QWidget* window, Clock& clock, std::function<RecordingLook()> look,
                                   VideoNoteActions actions)
    : QWidget(window), clock_(clock), look_(std::move(look)) {
  setObjectName(QStringLiteral("recording_overlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(window->rect());
  window->installEventFilter(this);
  raise();
  show();
  // One action is enough to get the pill, and it then shows both buttons.
  if (actions.switchCamera || actions.toggleFlash) controls_ = new VideoNoteControls(window, std::move(actions));
  tick();
}

// The window owns the controls, so they would outlive the overlay if not deleted here. If the
// window has already destroyed them, the QPointer is null and the delete does nothing.
RecordingOverlay::~RecordingOverlay() { delete controls_.data(); }

// Each run arms the next one, so there is one pending timer at a time. A direct call to refresh()
// redraws without starting a second chain.
void RecordingOverlay::tick() {
  refresh();
  ticker_ = clock_.singleShot(kTick, this, [this] { tick(); });
}

// update() merely queues a paint, which takes its own look later; the controls are moved right
// away with a look taken here.
void RecordingOverlay::refresh() {
  update();
  if (controls_ && look_) controls_->follow(look_());
}

// The order of the raises matters: the other way round the overlay would be drawn over the
// buttons. Returning false lets the window handle its own resize as usual.
bool RecordingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    raise();
    if (controls_) {
      controls_->raise();
      if (look_) controls_->follow(look_());
    }
  }
  return false;
}

// In a 400 x 800 window the diameter is 360 and the side 372, so the square starts at x = 14 and y
// = 428 / 2 x 0.75 = 160.5.
QRectF RecordingOverlay::previewRect(QSizeF size) {
  const double diameter = std::min(0.9 * size.width(), kMaxPreview);
  const double side = diameter + 2 * kRingGap;
  // Alignment (0, -0.25): a quarter of the free height above the centre line's place.
  const double top = (size.height() - side) / 2 * (1 - 0.25);
  return QRectF((size.width() - side) / 2, top, side, side);
}

double RecordingOverlay::ringValue(std::chrono::milliseconds elapsed) {
  return std::clamp(static_cast<double>(elapsed.count()) / static_cast<double>(kLongestNote.count()), 0.0, 1.0);
}

void RecordingOverlay::paintVideo(QPainter& p, const RecordingLook& look) {
  const Theme& theme = themeOf(this);
  const bool screenLight = look.torch && look.frontCamera;
  // All but the composer: its timer and "cancel" stay readable, even on the white light.
  QPainterPath backdrop;
  // The overlay covers the window from its origin, so composerArea, given in window coordinates,
  // can be cut out without mapping. When it is empty the whole window is covered.
  backdrop.addRect(QRectF(rect()));
  if (!look.composerArea.isEmpty()) {
    QPainterPath composer;
    composer.addRect(look.composerArea);
    backdrop = backdrop.subtracted(composer);
  }
  p.fillPath(backdrop, QColor::fromRgba(screenLight ? kScreenLight : kBackdrop));
  const QRectF square = previewRect(QSizeF(size()));
  // Taking the gap off each side gives back the picture's own diameter, with the ring's band
  // around it.
  const QRectF circle = square.adjusted(kRingGap, kRingGap, -kRingGap, -kRingGap);
  p.save();
  QPainterPath round;
  round.addEllipse(circle);
  p.setClipPath(round);
  if (look.picture.isNull()) {
    p.fillRect(circle, theme.scheme.inverseSurface);
  } else {
    // Cover the circle: the picture's shorter side spans it, the rest is cut off.
    const QSizeF picture = QSizeF(look.picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    // A 640 x 480 picture in a 360 px circle is scaled to 480 x 360 and centred, so 60 px are cut
    // off on the left and on the right.
    const QRectF target(circle.center().x() - picture.width() / 2, circle.center().y() - picture.height() / 2,
                        picture.width(), picture.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, look.picture);
  }
  p.restore();
  // Qt counts arcs in sixteenths of a degree, anticlockwise when positive, hence the minus sign
  // below. After 15 s the value is 0.25, a sweep of -1440, or a quarter turn.
  const double value = ringValue(look.elapsed);
  if (value > 0) {
    // A white ring would vanish on the white light; the accent stands out there.
    QPen ring(screenLight ? theme.accent : QColor::fromRgba(kRing), kRingWidth);
    ring.setCapStyle(Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width inwards keeps the stroke inside the square.
    // The 3 px ring then leaves 3 px free before the picture.
    const double inset = kRingWidth / 2;
    // From the top, clockwise.
    p.drawArc(square.adjusted(inset, inset, -inset, -inset), 90 * 16, -static_cast<int>(std::lround(value * 360 * 16)));
  }
}

// Grows evenly from the start: 54 px at 100 ms, and the full size from 200 ms on.
double RecordingOverlay::buttonDiameter(std::chrono::milliseconds elapsed) {
  const double grown = std::clamp(static_cast<double>(elapsed.count()) / 200.0, 0.0, 1.0);
  return kIdleDiameter + (kRecordingDiameter - kIdleDiameter) * grown;
}

QPointF RecordingOverlay::circleCentre(QPointF button, QSizeF size) {
  // Room is kept for the full-grown circle from the start, so growth and pulse do not shift the
  // centre. The reach is 30 + 20 = 50: in a 400 x 800 window a button at (380, 770) gives (350,
  // 750). With less than 100 px to fit in, the outer max wins and the left or top side stays
  // whole.
  const double reach = kRecordingDiameter / 2 + kWidestHalo;
  return {std::max(reach, std::min(button.x(), size.width() - reach)),
          std::max(reach, std::min(button.y(), size.height() - reach))};
}

QRectF RecordingOverlay::lockHintRect(QPointF centre) {
  const double width = 36;
  const double height = 76;
  // Measured from the full-grown circle, so the pill holds still while the button grows. Its lower
  // edge is 62 px above the centre, 12 px clear of the widest halo.
  const double gap = 12 + kWidestHalo;
  return QRectF(centre.x() - width / 2, centre.y() - kRecordingDiameter / 2 - gap - height, width, height);
}

void RecordingOverlay::paintEvent(QPaintEvent*) {
  if (!look_) return;
  // One look serves the whole paint, so the parts drawn agree with each other.
  const RecordingLook look = look_();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  // The backdrop goes first, since it would otherwise cover the button and its halo.
  if (look.video) paintVideo(p, look);
  const QPointF centre = circleCentre(QPointF(mapFromParent(look.buttonCentre.toPoint())), QSizeF(size()));
  const double radius = buttonDiameter(look.elapsed) / 2;

  // The clamp keeps the halo within kWidestHalo, the room that circleCentre() sets aside for it.
  const double spread = 6 + (kWidestHalo - 6) * std::clamp(look.pulse, 0.0, 1.0);
  QRadialGradient halo(centre, radius + spread);
  halo.setColorAt(0.0, withOpacity(theme.accent, 0.45));
  // This stop falls on the button's edge: a radius of 30 with a spread of 20 puts it at 0.6, and
  // the fade to nothing lies wholly outside the button.
  halo.setColorAt(radius / (radius + spread), withOpacity(theme.accent, 0.35));
  halo.setColorAt(1.0, withOpacity(theme.accent, 0.0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(centre, radius + spread, radius + spread);

  const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  p.setBrush(brandGradient(theme.accent, circle, true));
  p.drawEllipse(circle);
  const double size = 26;
  const QRectF iconBox(centre.x() - size / 2, centre.y() - size / 2, size, size);
  // Locked is tested first, so a locked video note shows the send icon as well.
  if (look.locked) {
    paintIcon(p, Icon::Send, iconBox, theme.onAccent);
  } else if (look.video) {
    glyphs::paint(p, glyphs::kVideocam, iconBox, theme.onAccent);
  } else {
    paintIcon(p, Icon::Mic, iconBox, theme.onAccent);
  }

  if (look.locked) return;
  const QRectF pill = lockHintRect(centre);
  p.setPen(QPen(theme.outline, 1));
  p.setBrush(theme.raised);
  p.drawRoundedRect(pill, pill.width() / 2, pill.width() / 2);
  const double glyph = 22;
  paintIcon(p, Icon::Lock, QRectF(pill.center().x() - glyph / 2, pill.top() + 10, glyph, glyph), theme.hint);
  glyphs::paint(p, glyphs::kArrowUp, QRectF(pill.center().x() - glyph / 2, pill.bottom() - 10 - glyph, glyph, glyph),
                theme.hint);
}

namespace {

// A glyph on the dark pill, with a faint round light while the mouse is over it or it is down:
// the platform's tool-button panels would cover the white glyph.
class PillButton final : public QAbstractButton {
 public:
  PillButton(const char* name, std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QString::fromLatin1(name));
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the mouse enters or leaves, which the light drawn for
    // underMouse() depends on.
    setAttribute(Qt::WA_Hover);
    setFixedSize(VideoNoteControls::kButton, VideoNoteControls::kButton);
    // An empty action is allowed; the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
      if (action) action();
    });
  }
  void setGlyph(Icon glyph, QColor colour) {
    glyph_ = glyph;
    colour_ = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed takes precedence over hover and gets the stronger light.
    if (isDown() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(isDown() ? VideoNoteControls::kPressed : VideoNoteControls::kHover));
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const double size = 26;
    if (glyph_) glyphs::paint(p, *glyph_, QRectF((width() - size) / 2, (height() - size) / 2, size, size), colour_);
  }

 private:
  std::optional<Icon> glyph_;
  QColor colour_;
};

}  // namespace

VideoNoteControls::VideoNoteControls(QWidget* window, VideoNoteActions actions) : QWidget(window) {
  setObjectName(QStringLiteral("video_note_controls"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* switchButton = new PillButton("switch_camera", std::move(actions.switchCamera), this);
  auto* flashButton = new PillButton("toggle_flash", std::move(actions.toggleFlash), this);
  switch_ = switchButton;
  flash_ = flashButton;
  const Strings strings = stringsOf(window);
  switch_->setToolTip(plainToolTip(strings.t(u"camera_switch")));
  flash_->setToolTip(plainToolTip(strings.t(u"camera_flash")));
  switch_->setAccessibleName(switch_->toolTip());
  flash_->setAccessibleName(flash_->toolTip());
  switchButton->setGlyph(glyphs::kSwitchCamera, QColor::fromRgba(kGlyph));
  // Has to match lit_ starting as false, because follow() changes the glyph just when the light's
  // state differs from lit_.
  flashButton->setGlyph(glyphs::kFlashOff, QColor::fromRgba(kGlyph));
  switch_->move(kInset, kInset);
  flash_->move(kInset + kButton, kInset);
  resize(2 * kButton + 2 * kInset, kButton + 2 * kInset);
  raise();
  show();
}

void VideoNoteControls::follow(const RecordingLook& look) {
  if (look.torch != lit_) {
    lit_ = look.torch;
    // The cast holds because the constructor puts a PillButton in flash_; the header knows it as a
    // QAbstractButton.
    static_cast<PillButton*>(flash_)->setGlyph(lit_ ? glyphs::kFlashOn : glyphs::kFlashOff,
                                               QColor::fromRgba(lit_ ? kLit : kGlyph));
  }
  const QPoint corner = look.composerArea.topLeft().toPoint();
  // With the composer's top left at (0, 700) the 52 px pill goes to (16, 636), 12 px above it.
  move(corner.x() + 16, corner.y() - kGap - height());
  raise();
}

void VideoNoteControls::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kPill));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// The size and place are worked out once, here, from the text and the window's size at that
// moment.
MicTip::MicTip(QWidget* window, const QString& text) : QWidget(window), text_(text) {
  setObjectName(QStringLiteral("mic_tip"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  place();
  raise();
  show();
}

void MicTip::place() {
  const Theme& theme = themeOf(this);
  const QFontMetrics metrics(theme.font(theme.snackBar.text));
  const QWidget* window = parentWidget();
  // A 400 px window allows 340, a 300 px one 252, and one under 168 px still gets 120.
  const int maxWidth = std::clamp(window->width() - 48, 120, 340);
  const int textWidth = std::min(maxWidth - 24, metrics.horizontalAdvance(text_));
  // Text shorter than the limit keeps its one-line width; longer text wraps, and the bubble takes
  // the size of the wrapped block. The 24 and 16 added next are the 12 and 8 px margins that
  // paintEvent() takes off again, so both places must change together.
  const QRect textBox = metrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text_);
  const QSize size(textBox.width() + 24, textBox.height() + 16);
  setGeometry(window->width() - 8 - size.width(), window->height() - kBottomGap - size.height(), size.width(),
              size.height());
}

void MicTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.snackBar.background);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  p.setFont(theme.font(theme.snackBar.text));
  p.setPen(theme.snackBar.text.color);
  p.drawText(rect().adjusted(12, 8, -12, -8), Qt::TextWordWrap | Qt::AlignVCenter, text_);
}

}  // namespace norvel
