/*
 * Measures, places and paints the small widgets of the link dialogs. LinkBox, ButtonStrip and
 * FlowButtons answer the height for a width with the same measuring code they later paint or place
 * by, so the two must change together. The button widgets keep their buttons in the order added
 * and set the geometries themselves, on each add and each resize, without a QLayout. SheetBody
 * instead takes its height from the layout set on it.
 */
#include "app/features/links/link_views.h"

#include "app/core/theme.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kBoxPadding = 10;
constexpr int kBoxRadius = 10;
constexpr double kBoxFontSize = 13;

// What a button takes: its size hint, grown to the minimum size it was given or its style sets.
QSize takes(const QAbstractButton* b) {
  // expandedTo takes the larger of each side separately: a hint of 60 x 30 with a minimum of 88 x
  // 24 gives 88 x 30.
  return b->sizeHint().expandedTo(b->minimumSize()).expandedTo(b->minimumSizeHint());
}

}  // namespace

// At least one line is kept because shownLines stops at maxLines_ - 1; with 0 that test would
// never match and the box would grow without limit.
LinkBox::LinkBox(QString text, QWidget* parent, int maxLines)
    : QWidget(parent), text_(std::move(text)), maxLines_(std::max(1, maxLines)) {
  setObjectName(QStringLiteral("linkBox"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QFont LinkBox::font() const {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The size follows the theme's text scale in whole pixels: at a scale of 1.2, 13 becomes 15.6
  // and is rounded to 16.
  f.setPixelSize(static_cast<int>(std::lround(kBoxFontSize * themeOf(this).textScale)));
  return f;
}

QStringList LinkBox::shownLines(int width) const {
  // Takes the padding off both sides, so 280 leaves 260; the floor of 8 keeps a usable line width
  // in a very narrow box.
  const double inner = std::max(8, width - 2 * kBoxPadding);
  const QFont f = font();
  QTextLayout layout(text_, f);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(inner);
    // With four lines allowed, this matches once three are stored, and the fourth then takes all
    // remaining text rather than one wrapped piece.
    if (lines.size() == maxLines_ - 1) {
      // The last line shown holds the rest, cut with an ellipsis when it does not fit.
      const QString rest = text_.mid(line.textStart());
      lines.append(QFontMetricsF(f).elidedText(rest, Qt::ElideRight, inner));
      break;
    }
    lines.append(text_.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  // Keeps the result from being empty, so the box has the height of at least one line.
  if (lines.isEmpty()) lines.append(QString());
  return lines;
}

int LinkBox::heightForWidth(int width) const {
  const QFontMetricsF metrics(font());
  const auto n = static_cast<double>(shownLines(width).size());
  // Rounds up once, after multiplying: two lines spaced 15.5 give 31, and the padding makes it 51.
  return static_cast<int>(std::ceil(n * metrics.lineSpacing())) + 2 * kBoxPadding;
}

QSize LinkBox::sizeHint() const { return {280, heightForWidth(280)}; }
QSize LinkBox::minimumSizeHint() const { return {80, heightForWidth(80)}; }

void LinkBox::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The error container colour, else the error colour, at 35 %.
  QColor fill = theme.scheme.errorContainer.isValid() ? theme.scheme.errorContainer : theme.error;
  // Scales the colour's own alpha instead of replacing it, so a colour already at 0.5 ends at
  // 0.175.
  fill.setAlphaF(0.35 * fill.alphaF());
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
  p.fillPath(path, fill);
  const QFont f = font();
  // The painter starts with the widget's ordinary font; it must use the one shownLines measured
  // with, or the breaks would not fit.
  p.setFont(f);
  p.setPen(theme.text);
  const QFontMetricsF metrics(f);
  // drawText takes the baseline, not the top, hence the ascent below the padding.
  double y = kBoxPadding + metrics.ascent();
  for (const QString& line : shownLines(width())) {
    p.drawText(QPointF(kBoxPadding, y), line);
    y += metrics.lineSpacing();
  }
}

// ---- ButtonStrip ----

ButtonStrip::ButtonStrip(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The strip becomes the button's parent, but buttons_ holds plain pointers that are never removed,
// so an added button must live as long as the strip.
void ButtonStrip::add(QAbstractButton* button) {
  button->setParent(this);
  buttons_.push_back(button);
  updateGeometry();
  // Places at once, since adding a button need not change the strip's size and so need not bring a
  // resize event.
  place();
}

bool ButtonStrip::fitsInRow(int width) const {
  int total = 0;
  for (const QAbstractButton* b : buttons_) {
    if (b->isHidden()) continue;
    // Spacing is added only after a visible button: widths 100 and 80 need 188, so they fit at 188
    // but not at 187.
    if (total > 0) total += spacing_;
    total += takes(b).width();
  }
  return total <= width;
}

int ButtonStrip::heightForWidth(int width) const {
  int row = 0;
  int column = 0;
  for (const QAbstractButton* b : buttons_) {
    if (b->isHidden()) continue;
    const int h = takes(b).height();
    row = std::max(row, h);
    // Both heights are gathered in one pass: two buttons 36 high need 36 in a row, or 36 + 8 + 36
    // = 80 in a column.
    column += (column > 0 ? spacing_ : 0) + h;
  }
  return fitsInRow(width) ? row : column;
}

QSize ButtonStrip::sizeHint() const {
  int width = 0;
  for (const QAbstractButton* b : buttons_) {
    if (b->isHidden()) continue;
    width += (width > 0 ? spacing_ : 0) + takes(b).width();
  }
  // This width is exactly what fitsInRow adds up, so the hint describes the single row.
  return {width, heightForWidth(width)};
}

QSize ButtonStrip::minimumSizeHint() const {
  int width = 0;
  // The widest button sets the minimum, as the column gives each button the full width. Hidden
  // buttons count here too, so showing or hiding one leaves the minimum width unchanged.
  for (const QAbstractButton* b : buttons_) width = std::max(width, takes(b).width());
  return {width, heightForWidth(width)};
}

void ButtonStrip::resizeEvent(QResizeEvent*) { place(); }

void ButtonStrip::place() {
  const int w = width();
  if (fitsInRow(w)) {
    int x = w;
    // Walks backwards from the right edge so that the last button added ends there: at width 300,
    // widths 100 and 80 land at x 112 and 220.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
      QAbstractButton* b = *it;
      if (b->isHidden()) continue;
      const QSize s = takes(b);
      x -= s.width();
      b->setGeometry(x, 0, s.width(), s.height());
      x -= spacing_;
    }
    return;
  }
  int y = 0;
  for (QAbstractButton* b : buttons_) {
    if (b->isHidden()) continue;
    const int h = takes(b).height();
    b->setGeometry(0, y, w, h);
    y += h + spacing_;
  }
}

// ---- FlowButtons ----

FlowButtons::FlowButtons(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FlowButtons::add(QAbstractButton* button) {
  button->setParent(this);
  buttons_.push_back(button);
  updateGeometry();
  layoutAt(width(), true);
}

// With apply false it only measures; with true it also moves the buttons. Three buttons of 100 x
// 30 at width 250 with spacing 8 make a row of two starting at x 21 and a row of one at x 75, 68
// high in all.
int FlowButtons::layoutAt(int width, bool apply) const {
  int y = 0;
  std::size_t i = 0;
  while (i < buttons_.size()) {
    // One row: as many buttons as fit (at least one), then centred.
    std::size_t end = i;
    int used = 0;
    int rowHeight = 0;
    while (end < buttons_.size()) {
      const QSize s = takes(buttons_[end]);
      const int next = used + (end > i ? spacing_ : 0) + s.width();
      // The first button of a row is taken even when it is too wide; otherwise end would stay at i
      // and the outer loop would never finish.
      if (end > i && next > width) break;
      used = next;
      rowHeight = std::max(rowHeight, s.height());
      ++end;
    }
    if (apply) {
      int x = std::max(0, (width - used) / 2);
      for (std::size_t k = i; k < end; ++k) {
        const QSize s = takes(buttons_[k]);
        // Narrows a button that is wider than the whole widget, which can only stand alone in its
        // row.
        buttons_[k]->setGeometry(x, y, std::min(s.width(), width), s.height());
        x += s.width() + spacing_;
      }
    }
    y += rowHeight + spacing_;
    i = end;
  }
  // Takes off the spacing added after the last row.
  return buttons_.empty() ? 0 : y - spacing_;
}

int FlowButtons::heightForWidth(int width) const { return layoutAt(width, false); }

QSize FlowButtons::sizeHint() const {
  int width = 0;
  for (const QAbstractButton* b : buttons_) width += (width > 0 ? spacing_ : 0) + takes(b).width();
  // Asks for a single row up to 560 wide; beyond that the height is worked out for wrapped rows.
  width = std::min(width, 560);
  return {width, heightForWidth(width)};
}

void FlowButtons::resizeEvent(QResizeEvent*) { layoutAt(width(), true); }

// ---- SheetBody ----

QSize SheetBody::sizeHint() const {
  // The bottom sheet is as wide as the window, at most 640.
  int width = 640;
  // A window 400 wide gives 400, one 900 wide gives 640. A body that is its own window, or whose
  // window has no width yet, keeps 640.
  if (const QWidget* w = window(); w != nullptr && w != this && w->width() > 0) width = std::min(width, w->width());
  const QLayout* l = layout();
  if (l == nullptr) return QWidget::sizeHint();
  // A layout with wrapping content must be asked at this exact width, since its plain size hint
  // may assume another one.
  const int height = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
  return {width, height};
}

}  // namespace norvel
