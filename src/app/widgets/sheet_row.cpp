/*
 * Draws and sizes the rows of a bottom sheet and stacks them in a plain or a scrolling column. A
 * row is built passive, without a focus policy; addRow makes it a choice by giving it one, and
 * both painting and key handling read that policy to tell the two apart. The setters store state
 * and ask for a repaint, and textLeft turns that state into the left edge of the text, which the
 * size hint, the painting and the tool tip share. The scrolling column measures its layout against
 * the window it sits in.
 */
#include "app/widgets/sheet_row.h"

#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kSheetRowInset = 20;
constexpr int kSheetRowGlyph = 24;
constexpr int kSheetRowGap = 20;
constexpr int kSheetRowLeadingGap = 14;
constexpr double kSheetRowLabelSize = 15;
constexpr double kSheetRowSubtitleSize = 13;

}  // namespace

SheetRow::SheetRow(std::optional<Icon> glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
  setText(label);
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::NoFocus);
}

void SheetRow::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  // The layout obeys the fixed height, so a second line grows the row from 56 to 64 px and an
  // empty one shrinks it back.
  setFixedHeight(subtitle_.isEmpty() ? kHeight : kTwoLineHeight);
  update();
}

void SheetRow::setInk(Ink ink) {
  ink_ = ink;
  update();
}

void SheetRow::setGlyphInk(Ink ink) {
  glyphInk_ = ink;
  update();
}

void SheetRow::setHeading(bool heading) {
  heading_ = heading;
  update();
}

void SheetRow::setGlyphShown(bool shown) {
  glyphShown_ = shown;
  update();
}

// The former widget is deleted before the new one is stored, so the row must not be handed the
// widget it already holds. Null just removes the present one.
void SheetRow::setLeadingWidget(QWidget* leading) {
  delete leading_;
  leading_ = leading;
  if (leading_ != nullptr) {
    leading_->setParent(this);
    // Clicks on the leading widget must reach the row beneath it.
    leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
    leading_->move(kSheetRowInset, (height() - leading_->height()) / 2);
    // setParent hides the widget it moves, so it has to be shown again.
    leading_->show();
  }
  update();
}

// A leading widget takes precedence over the glyph: 40 px wide, it puts the text at 20 + 40 + 14 =
// 74. With a glyph the text starts at 20 + 24 + 20 = 64, also when the glyph is blanked, and with
// neither at 20.
int SheetRow::textLeft() const {
  if (leading_ != nullptr) return kSheetRowInset + leading_->width() + kSheetRowLeadingGap;
  return glyph_ ? kSheetRowInset + kSheetRowGlyph + kSheetRowGap : kSheetRowInset;
}

QSize SheetRow::sizeHint() const {
  const Theme& theme = themeOf(this);
  const double label = QFontMetricsF(theme.font(kSheetRowLabelSize, heading_ ? 600 : 400)).horizontalAdvance(text());
  const double second = QFontMetricsF(theme.font(kSheetRowSubtitleSize)).horizontalAdvance(subtitle_);
  // Rounded up, since a width cut to whole pixels could be a fraction too small and make
  // paintEvent shorten the text.
  return {textLeft() + static_cast<int>(std::ceil(std::max(label, second))) + kSheetRowInset, height()};
}

QColor SheetRow::colourOf(Ink ink, const QColor& fallback) const {
  const Theme& theme = themeOf(this);
  switch (ink) {
    case Ink::Primary:
      return readableAccent(theme, theme.raised);
    case Ink::Error:
      return theme.error;
    case Ink::Default:
      break;
  }
  return fallback;
}

void SheetRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Passive rows give no feedback. The pressed state is tested first because a pressed row is
  // usually under the pointer as well.
  if (focusPolicy() != Qt::NoFocus) {
    if (isDown()) {
      p.fillRect(rect(), withOpacity(theme.text, 0.08));
    } else if (underMouse() || hasFocus()) {
      p.fillRect(rect(), withOpacity(theme.text, 0.04));
    }
  }
  // Of the inks, Error alone reaches the label; a Primary row keeps its label in the text colour.
  const QColor ink = ink_ == Ink::Error ? theme.error : theme.text;
  if (glyph_ && glyphShown_) {
    // The glyph's own ink wins over the row's, and Default at this point means the hint colour.
    const QColor glyphInk = colourOf(glyphInk_.value_or(ink_), theme.hint);
    paintIcon(p, *glyph_, QRectF(kSheetRowInset, (height() - kSheetRowGlyph) / 2.0, kSheetRowGlyph, kSheetRowGlyph),
              glyphInk);
  }
  // A row 360 px wide with a glyph leaves 360 - 64 - 20 = 276 px; a row narrower than its insets
  // gives 0, not a negative width.
  const double room = std::max(0, width() - textLeft() - kSheetRowInset);
  const QFont labelFont = theme.font(kSheetRowLabelSize, heading_ ? 600 : 400);
  const QFontMetricsF labelMetrics(labelFont);
  p.setFont(labelFont);
  p.setPen(ink);
  if (subtitle_.isEmpty()) {
    p.drawText(QRectF(textLeft(), 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               labelMetrics.elidedText(text(), Qt::ElideRight, room));
    return;
  }
  const QFont subtitleFont = theme.font(kSheetRowSubtitleSize);
  const QFontMetricsF subtitleMetrics(subtitleFont);
  // Centres both lines and the 2 px between them as one block: lines of 18 and 16 px in a 64-px
  // row start at (64 - 18 - 2 - 16) / 2 = 14.
  const double top = (height() - labelMetrics.height() - 2 - subtitleMetrics.height()) / 2.0;
  p.drawText(QRectF(textLeft(), top, room, labelMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
             labelMetrics.elidedText(text(), Qt::ElideRight, room));
  p.setFont(subtitleFont);
  p.setPen(theme.hint);
  p.drawText(QRectF(textLeft(), top + labelMetrics.height() + 2, room, subtitleMetrics.height()),
             Qt::AlignLeft | Qt::TextSingleLine, subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, room));
}

void SheetRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // A change between one and two lines moves the centre: a 40-px widget goes from y = 8 to y = 12.
  if (leading_ != nullptr) leading_->move(kSheetRowInset, (height() - leading_->height()) / 2);
  // A text cut short shows whole on hover.
  const Theme& theme = themeOf(this);
  const double room = std::max(0, width() - textLeft() - kSheetRowInset);
  // Measured with the fonts and the room paintEvent uses; a change there has to be made here too,
  // or the tip no longer matches the ellipsis.
  const bool cut =
      QFontMetricsF(theme.font(kSheetRowLabelSize, heading_ ? 600 : 400)).horizontalAdvance(text()) > room ||
      QFontMetricsF(theme.font(kSheetRowSubtitleSize)).horizontalAdvance(subtitle_) > room;
  setToolTip(plainToolTip(cut ? (subtitle_.isEmpty() ? text() : text() + QLatin1Char('\n') + subtitle_) : QString()));
}

void SheetRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // paintEvent reads underMouse(), so the hover fill needs a repaint on entering and on leaving.
  update();
}

void SheetRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void SheetRow::keyPressEvent(QKeyEvent* event) {
  // Return and Enter act like a click on a focused choice; other keys, and passive rows, keep the
  // base class's handling.
  if (focusPolicy() != Qt::NoFocus && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

SheetColumn::SheetColumn(const QString& objectName) {
  setObjectName(objectName);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 4, 0, 12);
  column_->setSpacing(0);
}

SheetRow* SheetColumn::addLine(std::optional<Icon> glyph, const QString& label) {
  auto* row = new SheetRow(glyph, label, this);
  column_->addWidget(row);
  return row;
}

void SheetColumn::addWidget(QWidget* widget) { column_->addWidget(widget); }

ScrollSheet::ScrollSheet(const QString& objectName, double maxFraction) : maxFraction_(maxFraction) {
  setObjectName(objectName);
  body_ = new QWidget;
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 24, 0, 12);
  column_->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body_);
  // setWidget turns the filling on: the sheet's own colour shows through.
  body_->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

void ScrollSheet::addWidget(QWidget* widget) { column_->addWidget(widget); }

QSize ScrollSheet::sizeHint() const {
  int width = 640;
  // Stands for no limit until the sheet sits in a window with a size.
  int height = 100000;
  // A sheet without a parent is its own window, and its own size must not feed its hint. In a
  // window of 800 x 600 with a fraction of 0.9 the width is 640 and the height at most 540.
  if (const QWidget* w = window(); w != nullptr && w != this && w->width() > 0) {
    width = std::min(width, w->width());
    height = static_cast<int>(w->height() * maxFraction_);
  }
  // Wrapped text gets taller as the sheet gets narrower, so the height is asked for at the width
  // just chosen.
  const int needed =
      column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
  return {width, std::min(needed, height)};
}

}  // namespace norvel
