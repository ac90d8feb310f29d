#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class QPainter;

namespace norvel {

// Paints the arc every busy indicator of the program shows: `sweep` degrees of the circle in
// `ring`, from `angle` (degrees, turning clockwise as it grows), with round ends.
void paintBusyArc(QPainter& painter, const QRectF& ring, const QColor& colour, double stroke, int angle,
                  int sweep = 270);

// A turning arc centred in the widget. It turns only while shown and repaints only the arc.
// UI thread.
class BusySpinner final : public QWidget {
 public:
  struct Look {
    // The arc's circle, centred in the widget; the stroke is drawn on it.
    double ring = 30;
    double stroke = 3.5;
    // The arc's colour, read at each paint; none: the theme's primary colour.
    std::function<QColor(const QWidget*)> colour;
    // Each tick turns the arc by `step` degrees.
    std::chrono::milliseconds tick{16};
    int step = 6;
    // What the widget asks a layout for (sizeHint); empty: nothing.
    QSize size;
  };

  // The look of a page or a list that is loading: a 30 px ring, a 3.5 px stroke, the primary
  // colour.
  explicit BusySpinner(QWidget* parent = nullptr);
  BusySpinner(Look look, QWidget* parent = nullptr);
  bool turning() const { return timer_.isActive(); }
  QSize sizeHint() const override { return look_.size.isEmpty() ? QWidget::sizeHint() : look_.size; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF ringRect() const;
  Look look_;
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace norvel
