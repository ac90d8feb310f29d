#include "app/widgets/busy_spinner.h"

#include "app/widgets/ui_theme.h"

#include <QPainter>

namespace norvel {

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 6) % 360;
    update(spinRect());
  });
}

void BusySpinner::showEvent(QShowEvent*) { timer_.start(); }
void BusySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(themeOf(this).scheme.primary, 3.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(QRectF(spinRect()).adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
}

}  // namespace norvel
