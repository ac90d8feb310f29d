#include "app/features/lock/pin_entry_screen.h"

#include "app/features/lock/pin_pad.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The way back of the title bar: an arrow pointing left.
class BackButton final : public QToolButton {
 public:
  explicit BackButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(40, 40);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.text, 0.08));
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    p.setPen(QPen(theme.appBar.iconColor.isValid() ? theme.appBar.iconColor : theme.text, 2, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
    p.drawLine(c + QPointF(-7, 0), c + QPointF(-1, -6));
    p.drawLine(c + QPointF(-7, 0), c + QPointF(-1, 6));
  }
};

}  // namespace

PinEntryScreen::PinEntryScreen(QString titleKey, int digits, QWidget* parent)
    : QWidget(parent), titleKey_(std::move(titleKey)), digits_(digits) {
  setObjectName(QStringLiteral("norvel.pinEntry"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 0);
  auto* back = new BackButton(this);
  QObject::connect(back, &QToolButton::clicked, this, [this] { Navigator::close(this); });
  bar->addWidget(back);
  bar->addStretch(1);
  column->addLayout(bar);
  pad_ = new PinPad(
      [this](const QString& entered) {
        if (closed_) return;
        entered_ = entered;
        refresh();
        if (entered_.size() >= digits_) {
          closed_ = true;
          Navigator::close(this, entered_);
        }
      },
      this);
  pad_->setSubmitHandler([this](const QString& entered) {
    if (closed_) return;
    closed_ = true;
    Navigator::close(this, entered);
  });
  setFocusProxy(pad_);
  column->addWidget(pad_, 1);
  refresh();
}

void PinEntryScreen::refresh() {
  PinPad::Inputs in;
  in.digits = digits_;
  in.title = stringsOf(this).t(titleKey_);
  in.entered = entered_;
  pad_->setInputs(in);
}

void PinEntryScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The texts of the window the page was pushed into.
  refresh();
}

void PinEntryScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

}  // namespace norvel
