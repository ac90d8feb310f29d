#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/completion.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace norvel {

// Why a snack bar left the screen.
enum class SnackBarClosed {
  Timeout,  // its display time ran out
  Hidden,   // a newer notice cut it short
  Removed,  // the host went away, or it never got its turn
  Action,   // the user pressed its action button
  Swipe,    // the user swiped it away
};

// What a notice offers besides its text.
struct SnackBarOptions {
  // The label of its one action button (none when empty); pressing it closes the notice with
  // SnackBarClosed::Action.
  QString action;
  // Waits behind the notice on screen instead of cutting it short.
  bool queue = false;
  // What the notice is about ("error", "toast"; none when empty): a newer notice of the same
  // kind takes the place of one of that kind still waiting for its turn, which then never shows.
  QString kind;
};

// The one-line notices at the bottom of a window. `show` hands over a notice: the one on
// screen (if any) is told to leave at once (its exit takes `kExitTime`), and the new one shows
// as soon as the old one has left; notices handed over while another is leaving wait their
// turn in order. Each notice reports how it closed, and noticeShown tells when one comes on
// screen.
//
// So that a run of notices does not keep the user reading old ones: a newer notice of a kind
// replaces the waiting one of that kind (SnackBarOptions::kind), and while any notice waits, the
// one on screen stays at most `kWaitedDuration` from when it came (cut to that when one starts
// waiting). A notice with an action is for the user to act on: it is neither replaced while it
// waits nor shortened; only a newer notice that does not queue cuts it short, as any.
//
// The root view owns one host, placed over the bottom of the window; it ignores the mouse and
// paints only the current notice. Times run on the given Clock (ManualClock in tests).
class SnackBarHost final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};
  static constexpr std::chrono::milliseconds kExitTime{150};
  static constexpr std::chrono::milliseconds kWaitedDuration{1500};

  SnackBarHost(QWidget* window, Clock& clock);
  ~SnackBarHost() override;

  // Hides the shown notice (cutting it short) and queues `text`.
  Completion<SnackBarClosed> show(QString text, Clock::Duration duration = kDefaultDuration);
  // The same with an action button, or queued behind the notice on screen.
  Completion<SnackBarClosed> show(QString text, Clock::Duration duration, SnackBarOptions options);

  // The text on screen now (also while it leaves), empty when none.
  QString currentText() const;
  bool currentIsLeaving() const;
  std::size_t waiting() const { return queue_.size(); }
  // The action label of the notice on screen, empty when none.
  QString currentAction() const;
  // Where the notice on screen and its action button are, in the host's coordinates (empty
  // when there is none).
  QRect cardRect() const;
  QRect actionRect() const;
  // What a press of the action button and a swipe do (tests; the mouse calls them too).
  void pressAction();
  void swipeAway();

 Q_SIGNALS:
  // A notice took the screen: emitted once for each notice that is shown, with its text, before
  // it is painted.
  void noticeShown(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Notice {
    QString text;
    Clock::Duration duration;
    SnackBarOptions options;
    Completion<SnackBarClosed> closed;
  };
  // The card and button geometry of the current notice for the host's width.
  struct Layout {
    QRect card;
    QRect text;
    QRect action;
  };
  Layout layoutNow() const;
  void updateMouse();
  void showNext();
  // Cuts the plain notice on screen to kWaitedDuration from its start: another waits.
  void hurry();
  void leave(SnackBarClosed reason);
  void follow();

  Clock& clock_;
  std::unique_ptr<Notice> current_;
  bool leaving_ = false;
  SnackBarClosed leaveReason_ = SnackBarClosed::Timeout;
  std::deque<std::unique_ptr<Notice>> queue_;
  Clock::TimerHandle timer_;
  // When the notice on screen came and when its time runs out.
  Clock::TimePoint shownAt_{};
  Clock::TimePoint dueAt_{};
  // A press on the card: where it began and how far it has been dragged sideways.
  std::optional<QPoint> pressAt_;
  int dragX_ = 0;
};

}  // namespace norvel
