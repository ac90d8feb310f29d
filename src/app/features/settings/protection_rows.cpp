#include "app/features/settings/protection_rows.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel::protection_ui {

namespace {

QString css(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

constexpr int kInset = 16;
constexpr int kTrailingWidth = 52;
constexpr int kLeadingWidth = 36;
constexpr int kRemoveWidth = 36;

class BackArrow final : public QToolButton {
 public:
  explicit BackArrow(QWidget* parent) : QToolButton(parent) {
    setFixedSize(40, 40);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.setPen(QPen(theme.text, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
    p.drawLine(c + QPointF(-7, 0), c + QPointF(-1, -6));
    p.drawLine(c + QPointF(-7, 0), c + QPointF(-1, 6));
  }
};

class RemoveButton final : public QToolButton {
 public:
  explicit RemoveButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(kRemoveWidth, kRemoveWidth);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = themeOf(this).hint;
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
  }
};

void paintWarning(QPainter& p, const QRectF& box, const QColor& color) {
  QPainterPath triangle;
  triangle.moveTo(box.center().x(), box.top() + 1);
  triangle.lineTo(box.right() - 1, box.bottom() - 1);
  triangle.lineTo(box.left() + 1, box.bottom() - 1);
  triangle.closeSubpath();
  p.fillPath(triangle, color);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  const double x = box.center().x();
  p.drawLine(QPointF(x, box.top() + box.height() * 0.38), QPointF(x, box.top() + box.height() * 0.66));
  p.drawPoint(QPointF(x, box.top() + box.height() * 0.8));
}

void paintShield(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = box.width();
  const QPointF o = box.topLeft();
  QPainterPath shield;
  shield.moveTo(o + QPointF(s * 0.5, s * 0.04));
  shield.lineTo(o + QPointF(s * 0.9, s * 0.2));
  shield.cubicTo(o + QPointF(s * 0.9, s * 0.62), o + QPointF(s * 0.72, s * 0.84), o + QPointF(s * 0.5, s * 0.97));
  shield.cubicTo(o + QPointF(s * 0.28, s * 0.84), o + QPointF(s * 0.1, s * 0.62), o + QPointF(s * 0.1, s * 0.2));
  shield.closeSubpath();
  p.fillPath(shield, color);
  p.setPen(QPen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(o + QPointF(s * 0.32, s * 0.5), o + QPointF(s * 0.46, s * 0.64));
  p.drawLine(o + QPointF(s * 0.46, s * 0.64), o + QPointF(s * 0.7, s * 0.38));
}

}  // namespace

SettingsPage::SettingsPage(const QString& title, const QWidget* context) : titleColour_(themeOf(context).text) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 16, 8);
  auto* back = new BackArrow(this);
  QObject::connect(back, &QToolButton::clicked, this, [this] { Navigator::close(this); });
  bar->addWidget(back);
  title_ = new QLabel(this);
  title_->setFont(themeOf(context).font(20, 600));
  bar->addWidget(title_, 1);
  column->addLayout(bar);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("norvelSettingsBody"));
  // The page paints the grouped background behind the scrolling column.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#norvelSettingsBody "
                     "{ background: transparent; border: none; }"));
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(0, 4, 0, 16);
  body_->setSpacing(0);
  body_->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  setTitle(title);
}

void SettingsPage::setTitle(const QString& title) {
  title_->setText(title);
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(titleColour_)));
}

void SettingsPage::clearBody() {
  while (body_->count() > 0) {
    QLayoutItem* item = body_->takeAt(0);
    if (QWidget* w = item->widget()) {
      // Out of the page at once; deleted later, as a click on it may still be running.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  body_->addStretch(1);
}

void SettingsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

Row::Row(const QString& title, const QString& subtitle, Trailing trailing, QWidget* parent)
    : QAbstractButton(parent), title_(title), subtitle_(subtitle), trailing_(trailing) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(title);
  QObject::connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClick_) catchAll("settings row", onClick_);
  });
}

void Row::setOn(bool on) {
  on_ = on;
  update();
}

void Row::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  updateGeometry();
  update();
}

void Row::setLeading(Leading leading, bool errorColour) {
  leading_ = leading;
  leadingError_ = errorColour;
  updateGeometry();
  update();
}

QAbstractButton* Row::addRemoveButton(const QString& tooltip, std::function<void()> onRemove) {
  remove_ = new RemoveButton(this);
  remove_->setToolTip(tooltip);
  QObject::connect(remove_, &QAbstractButton::clicked, this,
                   [onRemove = std::move(onRemove)] { catchAll("settings row remove", onRemove); });
  trailing_ = Trailing::None;
  updateGeometry();
  return remove_;
}

QRectF Row::textRect(int width) const {
  double left = kInset + (leading_ != Leading::None ? kLeadingWidth : 0);
  double right = kInset + (trailing_ != Trailing::None ? kTrailingWidth : 0) + (remove_ ? kRemoveWidth : 0);
  return QRectF(left, 0, std::max(40.0, width - left - right), 0);
}

int Row::heightForWidth(int width) const {
  const Theme& theme = themeOf(this);
  const double w = textRect(width).width();
  const QFontMetricsF title(theme.font(15, 500));
  double h = title.boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, title_).height();
  if (!subtitle_.isEmpty()) {
    const QFontMetricsF sub(theme.font(13));
    h += 2 + sub.boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, subtitle_).height();
  }
  return std::max(52, static_cast<int>(std::ceil(h)) + 24);
}

QSize Row::sizeHint() const {
  const int w = width() > 0 ? width() : 360;
  return {240, heightForWidth(w)};
}

QSize Row::minimumSizeHint() const { return {120, heightForWidth(width() > 0 ? width() : 360)}; }

void Row::resizeEvent(QResizeEvent*) {
  // Layouts of the cards do not ask rows for their height at a given width: say it here.
  const int needed = heightForWidth(width());
  if (minimumHeight() != needed) setMinimumHeight(needed);
  if (remove_) remove_->move(width() - kInset - kRemoveWidth + 8, (height() - kRemoveWidth) / 2);
}

void Row::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double alpha = isEnabled() ? 1.0 : 0.45;
  if (isDown()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
  if (leading_ != Leading::None) {
    const QRectF box(kInset, (height() - 22) / 2.0, 22, 22);
    if (leading_ == Leading::Warning) {
      paintWarning(p, box, withOpacity(leadingError_ ? theme.error : theme.hint, alpha));
    } else {
      paintShield(p, box, withOpacity(leadingError_ ? theme.error : chatColors(theme).online, alpha));
    }
  }
  QRectF text = textRect(width());
  const QFont titleFont = theme.font(15, 500);
  const QFont subFont = theme.font(13);
  const double titleHeight =
      QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, text.width(), 10000), Qt::TextWordWrap, title_).height();
  const double subHeight = subtitle_.isEmpty()
                               ? 0
                               : 2 + QFontMetricsF(subFont)
                                         .boundingRect(QRectF(0, 0, text.width(), 10000), Qt::TextWordWrap, subtitle_)
                                         .height();
  double y = (height() - titleHeight - subHeight) / 2.0;
  p.setFont(titleFont);
  p.setPen(withOpacity(theme.text, alpha));
  p.drawText(QRectF(text.left(), y, text.width(), titleHeight), Qt::TextWordWrap, title_);
  if (!subtitle_.isEmpty()) {
    p.setFont(subFont);
    p.setPen(withOpacity(theme.hint, alpha));
    p.drawText(QRectF(text.left(), y + titleHeight + 2, text.width(), subHeight), Qt::TextWordWrap, subtitle_);
  }
  const double cx = width() - kInset;
  const double cy = height() / 2.0;
  switch (trailing_) {
    case Trailing::Switch: {
      const QRectF track(cx - 44, cy - 12, 44, 24);
      p.setPen(on_ ? Qt::NoPen : QPen(withOpacity(theme.outline, alpha), 1.5));
      p.setBrush(on_ ? withOpacity(theme.scheme.primary, alpha)
                     : withOpacity(theme.scheme.surfaceContainerHighest, alpha));
      p.drawRoundedRect(track, 12, 12);
      const double d = on_ ? 18 : 14;
      const QPointF knob(on_ ? track.right() - 12 : track.left() + 12, cy);
      p.setPen(Qt::NoPen);
      p.setBrush(on_ ? withOpacity(theme.scheme.onPrimary, alpha) : withOpacity(theme.outline, alpha));
      p.drawEllipse(knob, d / 2, d / 2);
      break;
    }
    case Trailing::Check: {
      const QRectF box(cx - 20, cy - 10, 20, 20);
      if (on_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme.scheme.primary, alpha));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(QPen(withOpacity(theme.scheme.onPrimary, alpha), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(box.topLeft() + QPointF(5, 10), box.topLeft() + QPointF(9, 14));
        p.drawLine(box.topLeft() + QPointF(9, 14), box.topLeft() + QPointF(15, 6));
      } else {
        p.setPen(QPen(withOpacity(theme.outline, alpha), 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
      }
      break;
    }
    case Trailing::Chevron:
      p.setPen(QPen(withOpacity(theme.hint, alpha), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(cx - 10, cy - 6), QPointF(cx - 4, cy));
      p.drawLine(QPointF(cx - 4, cy), QPointF(cx - 10, cy + 6));
      break;
    case Trailing::None:
      break;
  }
}

QLabel* cardText(const QString& text, QWidget* context) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setContentsMargins(kInset, 12, kInset, 12);
  label->setFont(themeOf(context).font(13));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css(themeOf(context).hint)));
  return label;
}

}  // namespace norvel::protection_ui
