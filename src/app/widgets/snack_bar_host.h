#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/completion.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>

namespace norvel {

// Why a snack bar left the screen.
enum class SnackBarClosed {
  Timeout,  // its display time ran out
  Hidden,   // a newer notice cut it short
  Removed,  // the host went away, or it never got its turn
};

// The one-line notices at the bottom of a window. `show` hands over a notice: the one on
// screen (if any) is told to leave at once (its exit takes `kExitTime`), and the new one shows
// as soon as the old one has left; notices handed over while another is leaving wait their
// turn in order. Each notice reports how it closed.
//
// The root view owns one host, placed over the bottom of the window; it ignores the mouse and
// paints only the current notice. Times run on the given Clock (ManualClock in tests).
class SnackBarHost final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};
  static constexpr std::chrono::milliseconds kExitTime{150};

  SnackBarHost(QWidget* window, Clock& clock);
  ~SnackBarHost() override;

  // Hides the shown notice (cutting it short) and queues `text`.
  Completion<SnackBarClosed> show(QString text, Clock::Duration duration = kDefaultDuration);

  // The text on screen now (also while it leaves), empty when none.
  QString currentText() const;
  bool currentIsLeaving() const;
  std::size_t waiting() const { return queue_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Notice {
    QString text;
    Clock::Duration duration;
    Completion<SnackBarClosed> closed;
  };
  void showNext();
  void leave(SnackBarClosed reason);
  void follow();

  Clock& clock_;
  std::unique_ptr<Notice> current_;
  bool leaving_ = false;
  SnackBarClosed leaveReason_ = SnackBarClosed::Timeout;
  std::deque<std::unique_ptr<Notice>> queue_;
  Clock::TimerHandle timer_;
};

}  // namespace norvel
