#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace norvel {

class BusySpinner;

// Pull-to-refresh for a scrolling list: pulling down past the top (the wheel turned up two
// notches while the list stands at its top, or the pointer dragged down 80 px from there)
// runs the action once, with a turning spinner over the top of the list until it ends. A pull
// while it runs does nothing. The scroll events themselves pass on. Owned by its list; UI
// thread.
class PullToRefresh final : public QObject {
 public:
  static constexpr int kWheelPull = 240;  // eighths of a degree: two notches
  static constexpr int kDragPull = 80;

  using Action = std::function<QCoro::Task<void>()>;
  PullToRefresh(QAbstractScrollArea* area, Action action);

  bool refreshing() const { return refreshing_; }
  // What a pull does.
  void trigger();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> run();
  bool atTop() const;

  QAbstractScrollArea* area_;
  Action action_;
  BusySpinner* spinner_ = nullptr;
  bool refreshing_ = false;
  int wheel_ = 0;
  std::optional<int> dragFrom_;
};

}  // namespace norvel
