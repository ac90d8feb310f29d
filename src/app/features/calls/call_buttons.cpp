/*
 * Paints the controls of the call pages by hand: a glyph on a filled circle with a label below, a
 * star, and a plain text button. The setters store a value and ask for a repaint; colours and
 * fonts are looked up from the theme while painting. RoundButton and CallTextButton draw into a
 * pixmap and reuse it as long as a string key of their state, size, pixel ratio, colours and font
 * stays the same, while StarButton draws anew at each paint. Something new that changes a kept
 * picture must therefore also go into its key, or the old picture stays on the screen.
 */
#include "app/features/calls/call_buttons.h"

#include "app/core/theme.h"
#include "app/features/calls/call_colors.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace norvel {

namespace {

// The icon each call glyph shows.
Icon iconOf(CallGlyph glyph) {
  // Without a default case a compiler can warn here when a glyph is added and not mapped; the
  // return after the switch serves values outside the enum.
  switch (glyph) {
    case CallGlyph::Handset:
      return Icon::Call;
    case CallGlyph::HangUp:
      return Icon::CallEnd;
    case CallGlyph::Camera:
      return Icon::Videocam;
    case CallGlyph::CameraOff:
      return Icon::VideocamOff;
    case CallGlyph::Mic:
      return Icon::Mic;
    case CallGlyph::MicOff:
      return Icon::MicOff;
    case CallGlyph::SpeakerLoud:
      return Icon::VolumeUp;
    case CallGlyph::SpeakerQuiet:
      return Icon::VolumeDown;
    case CallGlyph::Star:
      return Icon::StarFilled;
    case CallGlyph::RaisedHand:
      return Icon::OpenHand;
    case CallGlyph::Back:
      return Icon::Back;
    case CallGlyph::SoundWave:
      return Icon::GraphicEq;
    case CallGlyph::Copy:
      return Icon::Copy;
    case CallGlyph::Refresh:
      return Icon::Refresh;
    case CallGlyph::Event:
      return Icon::Event;
  }
  return Icon::Call;
}

// Shared by sizeHint and paintButton, so that the hinted height has room for the label where it is
// drawn.
constexpr int kLabelGap = 6;
constexpr double kDisabledOpacity = 0.45;

QFont labelFont(const Theme& theme) { return theme.font(theme.typography.labelMedium); }

}  // namespace

// The height of the box is the font size, so a box that is not square scales the glyph by its
// height. The painter's own font and pen are restored for the caller.
void paintCallGlyph(QPainter& painter, CallGlyph glyph, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, iconText(iconOf(glyph)));
  painter.restore();
}

RoundButton::RoundButton(CallGlyph glyph, QString label, Fill fill, QWidget* parent, Shape shape)
    : QAbstractButton(parent), glyph_(glyph), label_(std::move(label)), fill_(fill), shape_(shape) {
  setCursor(Qt::PointingHandCursor);
  // Focus comes by keyboard, not by click, so a mouse click does not bring up the focus ring.
  setFocusPolicy(Qt::TabFocus);
  // Reads the member, as the parameter has been moved from. The label is not the button's text(),
  // so a screen reader learns it from here.
  setAccessibleName(label_);
}

void RoundButton::setGlyph(CallGlyph glyph) {
  // The call page sets its controls anew at each refresh, so an unchanged value must cost no
  // repaint.
  if (glyph_ == glyph) return;
  glyph_ = glyph;
  update();
}

void RoundButton::setLabel(const QString& label) {
  if (label_ == label) return;
  label_ = label;
  setAccessibleName(label_);
  // The width hint depends on the label, so a layout has to ask for it again.
  updateGeometry();
  update();
}

void RoundButton::setFill(Fill fill) {
  if (fill_ == fill) return;
  fill_ = fill;
  update();
}

void RoundButton::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  update();
}

QSize RoundButton::sizeHint() const {
  const QFontMetrics metrics(labelFont(themeOf(this)));
  // The label gets 4 pixels at each side, but the width never falls below the circle: with a
  // circle of 64, a label of 40 gives 64 and one of 80 gives 88.
  return {std::max(shape_.circle, metrics.horizontalAdvance(label_) + 8), shape_.circle + kLabelGap + metrics.height()};
}

bool RoundButton::labelFits() const {
  return QFontMetrics(labelFont(themeOf(this))).horizontalAdvance(label_) <= width();
}

// Just the circle takes clicks, not the label or the corners. With a circle of 64 in a button 120
// wide the centre is (60, 32): a click at (90, 32) is 30 away and counts, one at (60, 80) is 48
// away and does not.
bool RoundButton::hitButton(const QPoint& pos) const {
  const double radius = shape_.circle / 2.0;
  const QPointF centre(width() / 2.0, radius);
  const QPointF d = QPointF(pos) - centre;
  return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void RoundButton::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const CallColors colors = CallColors::of(theme);
  // Kept as a picture until something it shows changes: the controls sit over a video whose
  // every frame repaints them.
  const qreal ratio = devicePixelRatioF();
  // The flags need no separators, as each is a single 0 or 1. The circle and glyph sizes are
  // absent because they are fixed at construction.
  const QString key =
      QString::number(static_cast<int>(glyph_)) + u'|' + label_ + u'|' + QString::number(static_cast<int>(fill_)) +
      u'|' + QString::number(highlighted_) + QString::number(isEnabled()) + QString::number(isDown()) +
      QString::number(hasFocus()) + u'|' + QString::number(width()) + u'x' + QString::number(height()) + u'@' +
      QString::number(ratio) + u'|' + colors.ink.name(QColor::HexArgb) + colors.decline.name() + colors.accept.name() +
      colors.micMuted.name() + colors.handRaised.name() + u'|' + theme.font(theme.typography.labelMedium).key();
  if (key != cacheKey_) {
    // Sized in device pixels: a button of 120 by 90 at ratio 2 gets 240 by 180. The ratio set on
    // the pixmap lets paintButton go on in logical pixels, and the fill is needed because a new
    // pixmap has undefined content.
    cache_ = QPixmap(size() * ratio);
    cache_.setDevicePixelRatio(ratio);
    cache_.fill(Qt::transparent);
    QPainter into(&cache_);
    paintButton(into, theme, colors);
    cacheKey_ = key;
  }
  QPainter p(this);
  p.drawPixmap(0, 0, cache_);
}

void RoundButton::paintButton(QPainter& p, const Theme& theme, const CallColors& colors) const {
  p.setRenderHint(QPainter::Antialiasing);
  // Set before anything is drawn, so circle, symbol and label fade alike.
  if (!isEnabled()) p.setOpacity(kDisabledOpacity);
  QColor fill = highlighted_ ? colors.ink : colors.buttonIdle;
  QColor ink = highlighted_ ? colors.inkOnButton : colors.ink;
  switch (fill_) {
    case Fill::Plain:
      break;
    case Fill::Accept:
      fill = colors.accept;
      break;
    case Fill::Decline:
      fill = colors.decline;
      break;
    case Fill::MicOff:
      fill = colors.micMuted;
      break;
    case Fill::HandRaised:
      fill = colors.handRaised;
      break;
  }
  // A coloured fill wins over the highlight, for the symbol too: a highlighted red button keeps
  // the light ink instead of the dark one meant for a white circle.
  if (fill_ != Fill::Plain) ink = colors.ink;
  if (isDown()) fill = mixColors(fill, colors.shade, 0.35);
  const QRectF circle((width() - shape_.circle) / 2.0, 0, shape_.circle, shape_.circle);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(circle);
  if (hasFocus()) {
    p.setPen(QPen(colors.inkMuted, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
  }
  const double glyph = shape_.glyph;
  const QRectF glyphBox(circle.center().x() - glyph / 2.0, circle.center().y() - glyph / 2.0, glyph, glyph);
  paintCallGlyph(p, glyph_, glyphBox, ink);
  const QFont font = labelFont(theme);
  const QFontMetrics metrics(font);
  p.setFont(font);
  const QRect labelBox(0, shape_.circle + kLabelGap, width(), metrics.height());
  const QString shown = metrics.elidedText(label_, Qt::ElideRight, width());
  // The shade goes first and one pixel lower, so the light label drawn over it stays readable on a
  // bright video.
  p.setPen(colors.shade);
  p.drawText(labelBox.translated(0, 1), Qt::AlignHCenter | Qt::AlignTop, shown);
  p.setPen(colors.ink);
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, shown);
}

StarButton::StarButton(int rating, QWidget* parent) : QAbstractButton(parent), rating_(rating) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QString::number(rating));
}

void StarButton::paintEvent(QPaintEvent*) {
  const CallColors colors = CallColors::of(themeOf(this));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(kDisabledOpacity);
  const QColor star = isDown() || underMouse() ? mixColors(colors.star, colors.ink, 0.3) : colors.star;
  // The inset of 2 pixels at each side leaves a star of 40 in a button of 44.
  paintCallGlyph(p, CallGlyph::Star, QRectF(rect()).adjusted(2, 2, -2, -2), star);
}

CallTextButton::CallTextButton(double pixelSize, int weight, QWidget* parent)
    : QAbstractButton(parent), pixelSize_(pixelSize), weight_(weight) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

QFont CallTextButton::textFont() const { return themeOf(this).font(pixelSize_, weight_); }

QSize CallTextButton::sizeHint() const {
  const QFontMetrics metrics(textFont());
  // Leaves more room than the text needs: painting elides at the width less 8, so at the hinted
  // width 16 pixels are to spare.
  return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
}

void CallTextButton::paintEvent(QPaintEvent*) {
  const CallColors colors = CallColors::of(themeOf(this));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pill is drawn directly and lies under the kept text, so pressing or focusing does not make
  // the text picture anew.
  if (isDown() || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors.buttonIdle);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
  // The text is kept as a picture: the key's colour emojis are costly to draw at every frame
  // of a video behind them.
  const QFont font = textFont();
  const qreal ratio = devicePixelRatioF();
  const QString key = text() + u'\n' + font.key() + u'\n' + colors.ink.name(QColor::HexArgb) + u'\n' +
                      QString::number(width()) + u'x' + QString::number(height()) + u'@' + QString::number(ratio);
  if (key != cacheKey_) {
    cache_ = QPixmap(size() * ratio);
    cache_.setDevicePixelRatio(ratio);
    cache_.fill(Qt::transparent);
    // This painter hides the button's text() within the block, hence this->text() below.
    QPainter text(&cache_);
    text.setRenderHint(QPainter::TextAntialiasing);
    text.setFont(font);
    text.setPen(colors.ink);
    text.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter,
                  QFontMetrics(font).elidedText(this->text(), Qt::ElideRight, width() - 8));
    cacheKey_ = key;
  }
  p.drawPixmap(0, 0, cache_);
}

}  // namespace norvel
