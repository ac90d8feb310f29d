/*
 * Builds a bar from a back button, a title above an optional subtitle, and action widgets appended
 * on the right. The labels and the button paint themselves, taking their colours from the palette
 * or theme at each paint. A click on the button runs the handler if one is set and otherwise
 * closes through Navigator.
 */
#include "app/widgets/app_bar.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvel {

namespace {

// A title longer than the bar ends in an ellipsis; the whole title is its tooltip.
class TitleLabel final : public Label {
 public:
  TitleLabel(const QString& text, QWidget* parent) : Label(text, parent) {
    // Together with the zero minimum width below, this stops a long title from forcing the bar,
    // and so its window, to grow wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    // Whether the text is cut depends on the current width, so the tooltip is decided at each
    // paint and cleared when everything fits.
    setToolTip(plainToolTip(shown == text() ? QString() : text()));
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
  }
};

}  // namespace

BackButton::BackButton(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("back"));
  setFixedSize(40, 40);
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
}

void BackButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QColor ink = theme.appBar.iconColor.isValid() ? theme.appBar.iconColor : theme.text;
  if (underMouse() || focusShown_) {
    p.setPen(Qt::NoPen);
    // Keyboard focus wins over hover: with both present the circle gets the stronger 0.14.
    p.setBrush(withOpacity(ink, focusShown_ ? 0.14 : 0.08));
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
  }
  const QPointF c = QRectF(rect()).center();
  // In the fixed 40 by 40 button the 24-pixel icon starts at 8, 8.
  paintIcon(p, Icon::Back, QRectF(c.x() - 12, c.y() - 12, 24, 24), isEnabled() ? ink : withOpacity(ink, 0.38));
}

void BackButton::focusInEvent(QFocusEvent* event) {
  QToolButton::focusInEvent(event);
  // Only focus that arrived from the keyboard is highlighted, so a mouse click leaves no lasting
  // circle.
  focusShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                event->reason() == Qt::ShortcutFocusReason;
  update();
}

void BackButton::focusOutEvent(QFocusEvent* event) {
  QToolButton::focusOutEvent(event);
  focusShown_ = false;
  update();
}

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("norvel.appBar"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 8, 16, 8);
  row_->setSpacing(4);
  back_ = new BackButton(this);
  QObject::connect(back_, &QToolButton::clicked, this, [this] {
    // Qt does not support exceptions leaving a slot, hence the wrapper. onBack_ is read at click
    // time, so a handler set after construction is used.
    catchAll("app bar back", [this] {
      if (onBack_) {
        onBack_();
      } else {
        Navigator::close(this);
      }
    });
  });
  row_->addWidget(back_);
  title_ = new TitleLabel(title, this);
  title_->setObjectName(QStringLiteral("title"));
  title_->setFont(themeOf(parent).font(20, 600));
  setInk(title_, Ink::Text);
  subtitle_ = new TitleLabel(QString(), this);
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  subtitle_->setFont(themeOf(parent).font(13));
  setInk(subtitle_, Ink::Hint);
  subtitle_->hide();
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title_);
  column->addWidget(subtitle_);
  // The stretch gives the text column all spare width, which keeps later actions at the right
  // edge.
  row_->addLayout(column, 1);
}

void AppBar::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  // A hidden label takes no room in the layout, so the title has the height to itself.
  subtitle_->setVisible(!subtitle.isEmpty());
}
QString AppBar::subtitle() const { return subtitle_->text(); }

void AppBar::setTitle(const QString& title) { title_->setText(title); }
QString AppBar::title() const { return title_->text(); }
void AppBar::setBackVisible(bool visible) { back_->setVisible(visible); }
void AppBar::addAction(QWidget* action) { row_->addWidget(action); }

}  // namespace norvel
