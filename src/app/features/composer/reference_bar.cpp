/*
 * Paints two strips of the same build above a draft, one for a message being edited or answered
 * and one for a link: an icon, an accent bar, two lines of text and a close button. setContent()
 * stores the strings and asks for a repaint, and the paint shortens them to the current width. The
 * close button is a child widget, so each resize has to move it, and its size and margin are also
 * counted in linesRect().
 */
#include "app/features/composer/reference_bar.h"

#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"

#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace norvel {
namespace {

constexpr int kHeight = 52;
constexpr int kIconBox = 40;
constexpr int kCloseSize = 36;

QToolButton* newCloseButton(QWidget* parent) {
  auto* close = new QToolButton(parent);
  close->setObjectName(QStringLiteral("close"));
  close->setAutoRaise(true);
  close->setFixedSize(kCloseSize, kCloseSize);
  close->setIconSize(QSize(20, 20));
  close->setCursor(Qt::PointingHandCursor);
  // The icon is drawn in a theme colour, so it is made inside the theme callback and not once at
  // creation.
  followTheme(close, [close](const Theme& theme) { close->setIcon(icon(Icon::Close, theme.hint, 20)); });
  return close;
}

// Two lines to the right of the icon and the accent bar, up to the close button.
QRect linesRect(const QWidget* widget) {
  // The text starts at 60 and ends 48 px before the right edge, 6 px short of the close button:
  // 212 px in a strip of 320. Below 108 px the width is held at 0 rather than going negative.
  const int left = 8 + kIconBox + 12;
  return QRect(left, 6, std::max(0, widget->width() - left - kCloseSize - 12), widget->height() - 12);
}

void paintLines(QPainter& p, const QWidget* widget, const QString& first, const QColor& firstInk,
                const QString& second) {
  const Theme& theme = themeOf(widget);
  const QRect lines = linesRect(widget);
  const QFont top = theme.font(14, 600);
  const QFont bottom = theme.font(14);
  // Any odd pixel goes to the second line, whose height is the remainder.
  const int half = lines.height() / 2;
  p.setFont(top);
  p.setPen(firstInk);
  p.drawText(QRect(lines.left(), lines.top(), lines.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(top).elidedText(first, Qt::ElideRight, lines.width()));
  p.setFont(bottom);
  p.setPen(theme.secondaryText);
  p.drawText(QRect(lines.left(), lines.top() + half, lines.width(), lines.height() - half),
             Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(bottom).elidedText(second, Qt::ElideRight, lines.width()));
}

// Each row has room for a single line, and a break left in the text would make drawText() start
// another. Each break becomes one space.
QString oneLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QChar::LineSeparator, QLatin1Char(' '));
  text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
  return text;
}

}  // namespace

ReferenceBar::ReferenceBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reference_bar"));
  setFixedHeight(kHeight);
  close_ = newCloseButton(this);
  // The callback is looked up at the click, so it may be set or replaced after construction.
  connect(close_, &QToolButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
}

void ReferenceBar::setContent(bool isEdit, QString title, QString preview) {
  isEdit_ = isEdit;
  title_ = std::move(title);
  preview_ = oneLine(std::move(preview));
  update();
}

QRect ReferenceBar::textRect() const { return linesRect(this); }

QSize ReferenceBar::sizeHint() const { return {320, kHeight}; }

// The 6 px margin and the button's size are part of the 48 px that linesRect() keeps free on the
// right.
void ReferenceBar::resizeEvent(QResizeEvent*) { close_->move(width() - kCloseSize - 6, (height() - kCloseSize) / 2); }

void ReferenceBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF iconBox(8, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
  paintIcon(p, isEdit_ ? Icon::Edit : Icon::Reply, iconBox.adjusted(9, 9, -9, -9), theme.accent);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.accent);
  // The icon box ends at 48, so the bar covers 52 to 55 and leaves 5 px before the text.
  p.drawRoundedRect(QRectF(iconBox.right() + 4, 8, 3, height() - 16), 1.5, 1.5);
  paintLines(p, this, title_, theme.accent, preview_);
}

DraftLinkPreview::DraftLinkPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("link_preview_card"));
  setFixedHeight(kHeight);
  close_ = newCloseButton(this);
  connect(close_, &QToolButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
}

void DraftLinkPreview::setContent(QString title, QString description) {
  title_ = oneLine(std::move(title));
  description_ = oneLine(std::move(description));
  update();
}

QSize DraftLinkPreview::sizeHint() const { return {320, kHeight}; }

void DraftLinkPreview::resizeEvent(QResizeEvent*) {
  close_->move(width() - kCloseSize - 6, (height() - kCloseSize) / 2);
}

void DraftLinkPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF iconBox(8, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
  paintIcon(p, Icon::Link, iconBox.adjusted(9, 9, -9, -9), theme.accent);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.accent);
  p.drawRoundedRect(QRectF(iconBox.right() + 4, 8, 3, height() - 16), 1.5, 1.5);
  // The title takes the normal text colour here, where ReferenceBar uses the accent.
  paintLines(p, this, title_, theme.text, description_);
}

}  // namespace norvel
