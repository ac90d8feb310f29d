#pragma once

#include "app/core/async/clock.h"

#include <QString>
#include <QWidget>

namespace norvel {

class PinPad;
class ProviderContainer;
class ViewWatch;

// The screen that covers the window while it is locked: a PIN pad in the surface colour. It
// submits when the lock's PIN length is entered; a wrong PIN clears the digits and shows
// "passcode_wrong", a lockout shows "passcode_wait" counting down once a second with the keys
// inactive. A failure of the secure store shows the error's text and keeps the window locked.
// Its texts follow the language of the settings. Created by AppLockGate while the lock is on;
// UI thread only.
class LockScreen final : public QWidget {
 public:
  LockScreen(ProviderContainer& container, Clock& clock, QWidget* parent = nullptr);
  ~LockScreen() override;

  PinPad* pad() const { return pad_; }
  QString entered() const { return entered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh(ViewWatch& watch);
  void onChange(const QString& entered);
  void submit(QString pin);
  void tick();

  ProviderContainer& container_;
  Clock& clock_;
  PinPad* pad_ = nullptr;
  ViewWatch* watch_ = nullptr;
  QString entered_;
  bool wrong_ = false;
  bool checking_ = false;
  QString failure_;  // the text of a store failure, until the next digit
  Clock::TimerHandle timer_;
};

}  // namespace norvel
