#include "app/features/lock/pin_entry_screen.h"

#include "app/features/lock/pin_pad.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace norvel {

PinEntryScreen::PinEntryScreen(QString titleKey, int digits, QWidget* parent)
    : QWidget(parent), titleKey_(std::move(titleKey)), digits_(digits) {
  setObjectName(QStringLiteral("norvel.pinEntry"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new AppBar(QString(), this));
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
