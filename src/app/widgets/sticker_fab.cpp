/*
 * Floats a round or pill-shaped button over the bottom right corner of a page. place() takes the
 * size from sizeHint(), limits it to the page and moves the button; it runs on construction, on a
 * new label, and when the event filter sees the page resized or shown. paintEvent lays out glyph
 * and label with the same paddings the size hint adds up, so the two must change together.
 */
#include "app/widgets/sticker_fab.h"

#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kGlyph = 24;
constexpr int kPad = 16;
constexpr int kGlyphGap = 12;

QFont labelFont(const Theme& theme) { return theme.font(theme.typography.labelLarge.size + 1, QFont::DemiBold); }

}  // namespace

StickerFab::StickerFab(Icon glyph, QWidget* page) : QAbstractButton(page), glyph_(glyph) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  page->installEventFilter(this);
  place();
}

void StickerFab::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  place();
}

QSize StickerFab::sizeHint() const {
  if (text().isEmpty()) return {kHeight, kHeight};
  const int label = QFontMetrics(labelFont(themeOf(this))).horizontalAdvance(text());
  // A label of 80 px gives 16 + 24 + 12 + 80 + 16 + 4 = 152, which leaves paintEvent 84 px for it,
  // enough to draw it uncut.
  return {kPad + kGlyph + kGlyphGap + label + kPad + 4, kHeight};
}

bool StickerFab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
  return QAbstractButton::eventFilter(watched, event);
}

void StickerFab::place() {
  auto* page = parentWidget();
  if (page == nullptr) return;
  // A page 200 px wide limits the pill to 168 and its label is shortened; the width never falls
  // below the 56 px of the circle.
  const QSize size = sizeHint().boundedTo(QSize(std::max(kHeight, page->width() - 2 * kMargin), kHeight));
  setGeometry(page->width() - size.width() - kMargin, page->height() - size.height() - kMargin, size.width(),
              size.height());
  raise();
}

void StickerFab::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Theme colours for the button are optional; an unset one falls back to the accent pair.
  const QColor fill = theme.fab.background.isValid() ? theme.fab.background : theme.scheme.primary;
  const QColor ink = theme.fab.foreground.isValid() ? theme.fab.foreground : theme.onAccent;
  QPainterPath shape;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
  // Pressed wins over hovered or focused.
  p.fillPath(shape, isDown() ? fill.darker(110) : (underMouse() || hasFocus()) ? fill.lighter(106) : fill);
  if (text().isEmpty()) {
    const QPointF c = box.center();
    paintIcon(p, glyph_, QRectF(c.x() - kGlyph / 2.0, c.y() - kGlyph / 2.0, kGlyph, kGlyph), ink);
    return;
  }
  paintIcon(p, glyph_, QRectF(kPad, (height() - kGlyph) / 2.0, kGlyph, kGlyph), ink);
  const QFont font = labelFont(theme);
  p.setFont(font);
  p.setPen(ink);
  const QRect label(kPad + kGlyph + kGlyphGap, 0, width() - (kPad + kGlyph + kGlyphGap) - kPad, height());
  p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
}

}  // namespace norvel
