/*
 * A timer tick moves the angle and asks for a repaint of the ring's area; the paint event then
 * draws the arc at the angle it finds, so a tick never draws by itself.
 */
#include "app/widgets/busy_spinner.h"

#include "app/widgets/ui_theme.h"

#include <QPainter>

namespace norvel {

void paintBusyArc(QPainter& painter, const QRectF& ring, const QColor& colour, double stroke, int angle, int sweep) {
  painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt counts sixteenths of a degree, counterclockwise from three o'clock, hence the minus: angle
  // 90 starts at -1440, which is six o'clock.
  painter.drawArc(ring, -angle * 16, sweep * 16);
}

BusySpinner::BusySpinner(QWidget* parent) : BusySpinner(Look{}, parent) {}

BusySpinner::BusySpinner(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
  timer_.setInterval(look_.tick);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + look_.step) % 360;
    // Half the stroke lies outside the ring, so updating the bare ring would leave traces of the
    // arc's outer edge.
    const double margin = look_.stroke;
    update(ringRect().adjusted(-margin, -margin, margin, margin).toAlignedRect());
  });
}

void BusySpinner::showEvent(QShowEvent*) { timer_.start(); }
void BusySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

QRectF BusySpinner::ringRect() const {
  const QPointF centre(width() / 2.0, height() / 2.0);
  return {centre - QPointF(look_.ring / 2, look_.ring / 2), QSizeF(look_.ring, look_.ring)};
}

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = look_.colour ? look_.colour(this) : themeOf(this).scheme.primary;
  paintBusyArc(painter, ringRect(), colour, look_.stroke, angle_);
}

}  // namespace norvel
