/*
 * Draws a one-label button whose look and clickability both follow from whether onTap_ holds a
 * callback. setAction() stores the label and callback, and paintEvent() then fits the upper-cased
 * text by asking wrapped() for its lines at shrinking font sizes. Nothing about the layout is
 * cached, so each paint measures the text again.
 */
#include "app/features/composer/bottom_action.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QPainter>
#include <QTextLayout>

namespace norvel {

BottomAction::BottomAction(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("bottom_action"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    catchAll("bottom action", [this] {
      // A new button is enabled before setAction() is called, so a click can arrive with no
      // callback.
      if (onTap_) onTap_();
    });
  });
  followTheme(this, [this](const Theme&) { update(); });
}

void BottomAction::setAction(const QString& label, std::function<void()> onTap) {
  // Moved first: the lines below must test onTap_, since the parameter is spent.
  onTap_ = std::move(onTap);
  setText(label);
  setEnabled(static_cast<bool>(onTap_));
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void BottomAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.raised);
  p.fillRect(QRectF(0, 0, width(), std::max(0.5, theme.divider.thickness)), theme.divider.color);
  if (isDown()) p.fillRect(rect(), withOpacity(theme.scheme.onSurface, 0.08));
  p.setPen(onTap_ ? readableAccent(theme, theme.raised) : theme.hint);
  const QRect box = rect().adjusted(16, 4, -16, -4);
  const QString upper = text().toUpper();
  // At most two lines: the font a little smaller when that is what it takes; a label longer
  // still is cut at the end of its second line.
  const double base = theme.typography.labelLarge.size + 1;
  QFont font;
  QStringList lines;
  // Tries up to four sizes: with a label size of 14, base is 15 and the loop goes 15, 14, 13, 12.
  // If none fits, font and lines keep the values of the smallest.
  for (double size = base; size >= base - 3; size -= 1) {
    font = theme.font(size, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    lines = wrapped(upper, font, box.width());
    if (lines.size() <= 2) break;
  }
  const QFontMetrics metrics(font);
  if (lines.size() > 2) {
    lines = {lines[0], metrics.elidedText(QStringList(lines.mid(1)).join(u' '), Qt::ElideRight, box.width())};
  }
  p.setFont(font);
  const int line = metrics.lineSpacing();
  // Centres the block: the box is 52 - 8 = 44 high, so two lines of 18 leave 8, and y starts at 4
  // + 4 = 8.
  int y = box.top() + (box.height() - static_cast<int>(lines.size()) * line) / 2;
  for (const QString& piece : lines) {
    p.drawText(QRect(box.left(), y, box.width(), line), Qt::AlignHCenter | Qt::AlignVCenter, piece);
    y += line;
  }
}

QStringList BottomAction::wrapped(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text the line takes, so it must be set before the start and
    // length are read.
    line.setLineWidth(width);
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

}  // namespace norvel
