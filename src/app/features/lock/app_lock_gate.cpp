/*
 * Puts the lock screen over the application view when the lock's state says so, and reports the
 * user's absence back to that state. Two flows meet here: state changes arrive through a ViewWatch
 * and switch between view and lock screen, while input events, application and window state and
 * the desktop session feed the AbsenceWatch, whose listener passes the result to the lock's
 * notifier. The gate does not decide when to lock; it only reports and displays. Listeners are set
 * before their sources start and cleared on destruction, as they refer to the gate.
 */
#include "app/features/lock/app_lock_gate.h"

#include "app/core/async/unhandled.h"
#include "app/core/desktop_session_watch.h"
#include "app/features/lock/lock_screen.h"
#include "app/state/app_lock_notifier.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QShowEvent>
#include <QWindow>

namespace norvel {

namespace {

// A plain panel in the surface colour that hides the window's content.
class Cover final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).page);
  }
};

}  // namespace

// The absence listener is set before the session watch is started at the end, so that an early
// report of an idle or locked session already has somewhere to go.
AppLockGate::AppLockGate(QWidget* child, ProviderContainer& container, Clock& clock, QWidget* parent,
                         std::unique_ptr<DesktopSessionWatch> session)
    : QWidget(parent),
      container_(container),
      clock_(clock),
      child_(child),
      absence_(std::make_unique<AbsenceWatch>(clock)) {
  setObjectName(QStringLiteral("norvel.appLockGate"));
  child_->setParent(this);
  cover_ = new Cover(this);
  cover_->hide();
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    catchAll("app lock gate", [&] { applicationStateChanged(state); });
  });
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AppLockState state = w.watch(appLockProvider);
    setLocked(state.locked);
  });
  try {
    setSecureWindow(container_.read(appLockProvider).enabled);
  } catch (const std::exception&) {
    // Reported by the watch above; the window stays as it is.
  }
  watch->listen(appLockProvider, [this](const AppLockState& before, const AppLockState& after) {
    if (before.enabled != after.enabled) setSecureWindow(after.enabled);
  });
  absence_->setListener([this](std::optional<Clock::Duration> since) {
    try {
      container_.notifier(appLockProvider).setAway(since);
    } catch (const std::exception&) {
      // The lock's holder failed to build (no secure store): nothing to tell it.
    }
  });
  // Installed on the application object, the filter sees events for other widgets and windows too,
  // not just for the gate's children.
  QCoreApplication::instance()->installEventFilter(this);
  if (session) watchSession(std::move(session));
}

// Only the first session is kept. A later one is dropped and destroyed on return, as the parameter
// owns it. The listener is set before start so that no report is missed.
void AppLockGate::watchSession(std::unique_ptr<DesktopSessionWatch> session) {
  if (session_ || !session) return;
  session_ = std::move(session);
  session_->setListener(
      [this](bool away, std::optional<Clock::Duration> awayFor) { absence_->setSessionAway(away, awayFor); });
  session_->start();
}

// The callbacks capture this, so they are cut off before the members they use are destroyed.
AppLockGate::~AppLockGate() {
  QCoreApplication::instance()->removeEventFilter(this);
  if (session_) session_->setListener({});
  absence_->setListener({});
}

// Only observes: the base implementation returns false, so events go on to their receivers. Mouse
// movement alone counts as the user being there.
bool AppLockGate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      // Only what the user did: events the program makes itself are not spontaneous.
      if (event->spontaneous()) catchAll("app lock gate", [&] { absence_->noteInput(); });
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// setLocked stores nothing but a LockScreen in this pointer, which makes the downcast valid; null
// stays null.
LockScreen* AppLockGate::lockScreen() const { return static_cast<LockScreen*>(lockScreen_.data()); }

void AppLockGate::applicationStateChanged(Qt::ApplicationState state) {
  // Inactive, hidden and suspended all count as not active.
  absence_->setWindowActive(state == Qt::ApplicationActive);
  if (coverShown_) {
    coverShown_ = false;
    cover_->hide();
    update();
  }
}

void AppLockGate::setSecureWindow(bool) {
  // Marking a window as secure (kept out of screenshots and task previews) has no effect here.
}

// May be called repeatedly with the same value: a lock screen that is already up is kept, along
// with what was typed into it.
void AppLockGate::setLocked(bool locked) {
  if (locked) {
    child_->hide();
    if (!lockScreen_) {
      lockScreen_ = new LockScreen(container_, clock_, this);
      // There is no layout, so a new lock screen must be sized by hand; resizeEvent only handles
      // later changes.
      lockScreen_->setGeometry(rect());
      lockScreen_->show();
      lockScreen_->setFocus();
    }
  } else {
    // Unlocking may be triggered from the lock screen's own event handler, so its deletion waits
    // for the event loop. The pointer is cleared at once, so locking again before then creates a
    // new screen.
    if (lockScreen_) lockScreen_->deleteLater();
    lockScreen_ = nullptr;
    child_->show();
  }
  cover_->setVisible(coverShown_ && !locked);
}

void AppLockGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window handle may not exist before the widget is shown, which is why the connection
  // is made here and not in the constructor.
  QWindow* handle = window()->windowHandle();
  // Show events repeat, for instance after a minimise; comparing handles avoids connecting twice.
  // If the window is recreated, the new handle differs and gets its own connection.
  if (handle == nullptr || handle == watchedWindow_) return;
  watchedWindow_ = handle;
  QObject::connect(handle, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
    const bool away = visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    catchAll("app lock gate", [&] { applicationStateChanged(away ? Qt::ApplicationHidden : Qt::ApplicationActive); });
  });
}

// Resizes the children by hand, including the hidden ones, so they already fit when they are
// shown.
void AppLockGate::resizeEvent(QResizeEvent*) {
  child_->setGeometry(rect());
  cover_->setGeometry(rect());
  if (lockScreen_) lockScreen_->setGeometry(rect());
}

}  // namespace norvel
