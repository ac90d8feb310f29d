#pragma once

#include <QPointer>
#include <QWidget>

namespace norvel {

class Clock;
class LockScreen;
class ProviderContainer;

// Lies around the whole application view. While the app lock is locked it keeps the view
// alive but hidden (not drawn, out of reach of input) and covers the window with the
// LockScreen; otherwise it shows the view as it is. It tells the lock when the application goes
// to the background (hidden or suspended) and comes back (active), and passes every change of
// the lock's `enabled` to the secure-window hook, which has no effect on this platform. Desktop
// platforms seldom report a hidden application, so a minimised or hidden window counts as
// hidden too, and its return as the application becoming active.
// Created by the root view (through VelqApp::Options::lockGate); UI thread only.
class AppLockGate final : public QWidget {
 public:
  AppLockGate(QWidget* child, ProviderContainer& container, Clock& clock, QWidget* parent = nullptr);
  ~AppLockGate() override;

  QWidget* child() const { return child_; }
  // The lock screen while the window is locked, else null.
  LockScreen* lockScreen() const;
  // Forwards an application state change as the platform reports it (tests call it directly).
  void applicationStateChanged(Qt::ApplicationState state);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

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
};

}  // namespace norvel
