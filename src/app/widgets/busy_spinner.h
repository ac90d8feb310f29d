#pragma once

#include <QTimer>
#include <QWidget>

namespace norvel {

// A turning arc in the theme's primary colour, 36 px, centred in the widget. It turns only
// while shown. UI thread.
class BusySpinner final : public QWidget {
 public:
  explicit BusySpinner(QWidget* parent = nullptr);
  bool turning() const { return timer_.isActive(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect spinRect() const { return QRect(width() / 2 - 18, height() / 2 - 18, 36, 36); }
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace norvel
