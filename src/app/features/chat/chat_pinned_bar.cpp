/*
 * Draws a two-line strip by hand and routes clicks and keys to callbacks. setMessage and setTexts
 * store their strings and ask for a repaint; paintEvent measures, elides and draws them afresh
 * each time. The close button is the single child widget: resizeEvent places it, and paintEvent
 * reads its position to know where the text must end. Showing and hiding the strip is left to its
 * owner.
 */
#include "app/features/chat/chat_pinned_bar.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace norvel {

namespace {

constexpr int kCloseSize = 36;
constexpr int kLeft = 14;

}  // namespace

PinnedBar::PinnedBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pinned_bar"));
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the bar, but a click on it leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("pinned_close"));
  close_->setAutoRaise(true);
  close_->setFixedSize(kCloseSize, kCloseSize);
  close_->setIconSize(QSize(20, 20));
  connect(close_, &QToolButton::clicked, this, [this] {
    catchAll("pinned bar close", [this] {
      if (onClose_) onClose_();
    });
  });
}

void PinnedBar::setMessage(MessageId messageId, const QString& preview) {
  QString line = preview;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line.replace(QChar::LineSeparator, QLatin1Char(' '));
  line.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
  // Compared in its cleaned form, since preview_ holds that: the raw text of a multi-line message
  // would differ on each call and repaint for nothing.
  if (messageId == messageId_ && line == preview_) return;
  messageId_ = messageId;
  preview_ = line;
  setAccessibleDescription(preview_);
  update();
}

void PinnedBar::setTexts(const QString& label, const QString& closeTip) {
  // Set before the early return, so a new tip takes effect even when the label is unchanged.
  close_->setToolTip(plainToolTip(closeTip));
  if (label == label_) return;
  label_ = label;
  setAccessibleName(label_);
  update();
}

void PinnedBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  close_->move(width() - kCloseSize - 8, (height() - kCloseSize) / 2);
}

void PinnedBar::tap() {
  if (onTap_) onTap_();
}

void PinnedBar::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the bar before the release does not count as a tap.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  catchAll("pinned bar tap", [this] { tap(); });
}

void PinnedBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    event->accept();
    catchAll("pinned bar tap", [this] { tap(); });
    return;
  }
  QWidget::keyPressEvent(event);
}

// The colour is baked into the icon, while the painted parts read the theme on each paint, so the
// icon is made again on show and on style or palette changes.
void PinnedBar::refreshIcon() { close_->setIcon(icon(Icon::Close, themeOf(this).hint, 20)); }

void PinnedBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshIcon();
}

void PinnedBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) refreshIcon();
}

void PinnedBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.appBar.background.isValid() ? theme.appBar.background : theme.page);
  p.fillRect(QRectF(0, height() - 1, width(), 1), withOpacity(theme.outline, 0.25));
  p.setPen(Qt::NoPen);
  p.setBrush(theme.accent);
  p.drawRoundedRect(QRectF(kLeft - 2, 9, 3, height() - 18), 1.5, 1.5);
  const double x = kLeft + 10;
  // Ends 8 pixels before the button: at width 400 the button stands at 356, so 356 - 8 - 24 = 324.
  // Clamped because a very narrow bar would give a negative width.
  const double room = std::max(0.0, double(close_->x() - 8) - x);
  const QFont labelFont = theme.font(13, 600);
  const QFont previewFont = theme.font(13.5);
  const QFontMetricsF labelMetrics(labelFont);
  const QFontMetricsF previewMetrics(previewFont);
  const double total = labelMetrics.height() + previewMetrics.height();
  double y = (height() - total) / 2;
  p.setFont(labelFont);
  p.setPen(theme.accent);
  p.drawText(QRectF(x, y, room, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             labelMetrics.elidedText(label_, Qt::ElideRight, room));
  y += labelMetrics.height();
  p.setFont(previewFont);
  p.setPen(theme.text);
  p.drawText(QRectF(x, y, room, previewMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             previewMetrics.elidedText(preview_, Qt::ElideRight, room));
}

}  // namespace norvel
