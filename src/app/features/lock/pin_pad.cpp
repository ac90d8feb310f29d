#include "app/features/lock/pin_pad.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kKeySize = 68;

// One circle per digit, filled for the digits entered.
class PinDots final : public QWidget {
 public:
  explicit PinDots(const PinPad& pad) : pad_(pad) { setFixedHeight(28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PinPad::Inputs& in = pad_.inputs();
    const Theme& theme = themeOf(this);
    const QColor color = in.error ? theme.error : theme.scheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = 14, gap = 14;
    const double total = in.digits * d + std::max(0, in.digits - 1) * gap;
    double x = (width() - total) / 2.0;
    for (int i = 0; i < in.digits; ++i, x += d + gap) {
      const QRectF circle(x, (height() - d) / 2.0, d, d);
      p.setPen(QPen(color, 1.6));
      p.setBrush(i < in.entered.size() ? QBrush(color) : Qt::NoBrush);
      p.drawEllipse(circle.adjusted(0.8, 0.8, -0.8, -0.8));
    }
  }

 private:
  const PinPad& pad_;
};

// A round key with a digit, or the delete key with a backspace symbol.
class PinKey final : public QAbstractButton {
 public:
  PinKey(QChar which, QWidget* parent) : QAbstractButton(parent), which_(which) {
    setFixedSize(kKeySize, kKeySize);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    if (which != u'<') setText(QString(which));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double alpha = isEnabled() ? 1.0 : 0.38;
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (which_ != u'<') {
      QColor fill = withOpacity(theme.scheme.primary, isDown() ? 0.22 : (underMouse() ? 0.14 : 0.08));
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawEllipse(box);
      p.setPen(withOpacity(theme.text, alpha));
      p.setFont(theme.font(26, 500));
      p.drawText(box, Qt::AlignCenter, text());
      return;
    }
    if (isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.scheme.primary, 0.14));
      p.drawEllipse(box);
    }
    const QPointF c = box.center();
    paintIcon(p, Icon::Backspace, QRectF(c.x() - 14, c.y() - 14, 28, 28), withOpacity(theme.text, alpha));
  }

 private:
  QChar which_;
};

}  // namespace

PinPad::PinPad(ChangeHandler onChange, QWidget* parent) : QWidget(parent), onChange_(std::move(onChange)) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  auto* logo = new BrandLogoBadge(72, this);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  title_ = new Label(this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  column->addWidget(title_);
  column->addSpacing(20);
  dots_ = new PinDots(*this);
  column->addWidget(dots_);
  column->addSpacing(28);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(16);
  const QString layout = QStringLiteral("123456789 0<");
  for (int i = 0; i < layout.size(); ++i) {
    const QChar which = layout[i];
    if (which == u' ') continue;
    auto* key = new PinKey(which, this);
    QObject::connect(key, &QAbstractButton::clicked, this,
                     [this, which] { catchAll("pin pad", [&] { press(which); }); });
    grid->addWidget(key, i / 3, i % 3, Qt::AlignCenter);
    keys_.emplace_back(which, key);
  }
  auto* gridRow = new QHBoxLayout;
  gridRow->addStretch(1);
  gridRow->addLayout(grid);
  gridRow->addStretch(1);
  column->addLayout(gridRow);
  column->addStretch(1);
  restyle();
}

QAbstractButton* PinPad::key(QChar which) const {
  for (const auto& [w, button] : keys_) {
    if (w == which) return button;
  }
  return nullptr;
}

void PinPad::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
  restyle();
}

void PinPad::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Built before it was placed in its window: the window's theme applies from here on.
  restyle();
  // A PIN view is the whole page: the keyboard goes to it without a click first.
  setFocus(Qt::OtherFocusReason);
}

void PinPad::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const int key = event->key();
  if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') {
    catchAll("pin pad", [&] { press(text[0]); });
  } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    catchAll("pin pad", [&] { press(u'<'); });
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (inputs_.enabled && onSubmit_ && inputs_.entered.size() == inputs_.digits) {
      catchAll("pin pad", [&] { onSubmit_(inputs_.entered); });
    }
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void PinPad::restyle() {
  const Theme& theme = themeOf(this);
  title_->setText(inputs_.title);
  title_->setFont(theme.font(18, 600));
  setInk(title_, inputs_.error ? Ink::Error : Ink::Text);
  for (const auto& [which, button] : keys_) {
    const bool active = inputs_.enabled && (which != u'<' || !inputs_.entered.isEmpty());
    button->setEnabled(active);
  }
  dots_->update();
  update();
}

void PinPad::press(QChar which) {
  if (!inputs_.enabled) return;
  if (which == u'<') {
    if (inputs_.entered.isEmpty()) return;
    onChange_(inputs_.entered.chopped(1));
    return;
  }
  if (inputs_.entered.size() >= inputs_.digits) return;
  onChange_(inputs_.entered + which);
}

}  // namespace norvel
