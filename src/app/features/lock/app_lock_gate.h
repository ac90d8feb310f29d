#pragma once

#include "app/core/absence_watch.h"
#include "app/core/desktop_session_watch.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvel {

class Clock;
class LockScreen;
class ProviderContainer;

// Lies around the whole application view. While the app lock is locked it keeps the view
// alive but hidden (not drawn, out of reach of input) and covers the window with the
// LockScreen; otherwise it shows the view as it is. It tells the lock of the user's absence
// (AbsenceWatch): the application not active (another window is, or it is hidden or
// suspended; a minimised or hidden window counts too, since desktop platforms seldom report a
// hidden application) with no input to it since, and the desktop session idle or locked when
// a DesktopSessionWatch is given. It passes every change of the lock's `enabled` to the
// secure-window hook, which has no effect on this platform.
// Created by the root view (through VelqApp::Options::lockGate), which may hand it the session
// watch to own; UI thread only.
class AppLockGate final : public QWidget {
 public:
  AppLockGate(QWidget* child, ProviderContainer& container, Clock& clock, QWidget* parent = nullptr,
              std::unique_ptr<DesktopSessionWatch> session = nullptr);
  ~AppLockGate() override;

  QWidget* child() const { return child_; }
  // The lock screen while the window is locked, else null.
  LockScreen* lockScreen() const;
  // What the gate knows of the user's absence (tests).
  const AbsenceWatch& absence() const { return *absence_; }
  // Forwards an application state change as the platform reports it (tests call it directly).
  void applicationStateChanged(Qt::ApplicationState state);
  // Starts following the desktop session through `session`, which the gate owns from now on,
  // when it follows none yet (one given at construction counts).
  void watchSession(std::unique_ptr<DesktopSessionWatch> session);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Watches the whole application's input for the user's return.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setLocked(bool locked);
  void setSecureWindow(bool secure);

  ProviderContainer& container_;
  Clock& clock_;
  QWidget* child_;
  QPointer<QWidget> lockScreen_;
  QWidget* cover_ = nullptr;
  bool coverShown_ = false;
  QPointer<QObject> watchedWindow_;
  std::unique_ptr<AbsenceWatch> absence_;
  std::unique_ptr<DesktopSessionWatch> session_;
};

}  // namespace norvel
