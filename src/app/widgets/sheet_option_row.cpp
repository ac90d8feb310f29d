/*
 * Builds the choices of a sheet: a column of clickable rows, with optional headings between them,
 * where picking a row closes the sheet with that row's value. The container creates the rows and
 * headings as its own children and stacks them in the order they are added. A row paints itself
 * from the window's theme at paint time, while a heading takes its font once, when it is added.
 */
#include "app/widgets/sheet_option_row.h"

#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kOptionInset = 20;
constexpr int kSheetOptionRowGlyph = 24;
constexpr int kSheetOptionRowGap = 20;
constexpr double kLabelSize = 15;
constexpr int kSheetOptionRowSheetWidth = 640;

}  // namespace

SheetOptionRow::SheetOptionRow(std::optional<Icon> glyph, const QString& label, const QString& value, bool destructive,
                               QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), destructive_(destructive) {
  setObjectName(value);
  setText(label);
  setAccessibleName(label);
  setToolTip(QString());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The value is captured by copy, as the lambda outlives the constructor's argument. It travels
  // in the std::any as a QString, so the receiver must cast to exactly that type.
  connect(this, &QAbstractButton::clicked, this, [this, value] { Navigator::close(this, std::any(value)); });
}

QSize SheetOptionRow::sizeHint() const {
  // The icon's column is counted even without an icon, as paintEvent indents the label either way.
  // A label 100.3 wide asks for 20 + 24 + 20 + 101 + 20 = 185.
  const double label = QFontMetricsF(themeOf(this).font(kLabelSize)).horizontalAdvance(text());
  return {kOptionInset + kSheetOptionRowGlyph + kSheetOptionRowGap + static_cast<int>(std::ceil(label)) + kOptionInset,
          kHeight};
}

void SheetOptionRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Pressed wins over hovered or focused, so the two washes never add up.
  if (isDown()) {
    p.fillRect(rect(), withOpacity(theme.text, 0.08));
  } else if (underMouse() || hasFocus()) {
    p.fillRect(rect(), withOpacity(theme.text, 0.04));
  }
  const QColor ink = destructive_ ? theme.error : theme.text;
  if (glyph_)
    paintIcon(p, *glyph_,
              QRectF(kOptionInset, (height() - kSheetOptionRowGlyph) / 2.0, kSheetOptionRowGlyph, kSheetOptionRowGlyph),
              destructive_ ? theme.error : theme.hint);
  const int left = kOptionInset + kSheetOptionRowGlyph + kSheetOptionRowGap;
  // A row 640 wide leaves 640 - 64 - 20 = 556 for the label; one narrower than 84 gets 0, not a
  // negative width.
  const double room = std::max(0, width() - left - kOptionInset);
  const QFont font = theme.font(kLabelSize);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRectF(left, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(text(), Qt::ElideRight, room));
}

// paintEvent reads underMouse(), so the wash needs a repaint when the pointer enters or leaves.
void SheetOptionRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void SheetOptionRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

SheetOptions::SheetOptions(const QString& objectName) {
  setObjectName(objectName);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 12);
  column_->setSpacing(0);
}

SheetOptionRow* SheetOptions::add(std::optional<Icon> glyph, const QString& label, const QString& value,
                                  bool destructive) {
  auto* row = new SheetOptionRow(glyph, label, value, destructive, this);
  column_->addWidget(row);
  return row;
}

QLabel* SheetOptions::addHeading(const QString& text) {
  auto* heading = new Label(text, this);
  heading->setObjectName(QStringLiteral("heading"));
  heading->setWordWrap(true);
  heading->setFont(themeOf(this).font(kLabelSize + 1, 700));
  heading->setContentsMargins(kOptionInset, 12, kOptionInset, 12);
  heading->setTextInteractionFlags(Qt::NoTextInteraction);
  setInk(heading, Ink::Text);
  column_->addWidget(heading);
  return heading;
}

QSize SheetOptions::sizeHint() const {
  int width = kSheetOptionRowSheetWidth;
  // A top-level container is its own window, and its current width must not limit its hint. In a
  // window 400 wide the hint is 400, not 640.
  if (const QWidget* w = window(); w != nullptr && w != this && w->width() > 0) width = std::min(width, w->width());
  return {width, column_->totalSizeHint().height()};
}

}  // namespace norvel
