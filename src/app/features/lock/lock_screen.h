#pragma once

#include "app/core/async/clock.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace norvel {

class PinPad;
class ProviderContainer;
class ViewWatch;

// The screen that covers the window while it is locked: a PIN pad in the surface colour. It
// submits when the lock's PIN length is entered; a wrong PIN clears the digits and shows
// "passcode_wrong", a lockout shows "passcode_wait" counting down once a second with the keys
// inactive. A failure of the secure store shows the error's text and keeps the window locked.
//
// Under the pad it always offers the way out of a user who forgot the PIN ("passcode_forgot"):
// a confirmation on this screen ("passcode_forgot_text"), then signing out of every account on
// this device (AppLockNotifier::signOutAndForget), which removes their data and the PIN. When
// the lock has no PIN record to check against, the pad gives way to "passcode_missing" and the
// same way out. Its texts follow the language of the settings. Created by AppLockGate while the
// lock is on; UI thread only.
class LockScreen final : public QWidget {
 public:
  LockScreen(ProviderContainer& container, Clock& clock, QWidget* parent = nullptr);
  ~LockScreen() override;

  PinPad* pad() const { return pad_; }
  QString entered() const { return entered_; }
  // Which panel shows: the pad, the missing record's notice or the sign-out confirmation.
  enum class Panel { Pad, Missing, Confirm };
  Panel panel() const;
  // The button under the pad, the missing notice's button, and the confirmation's two buttons.
  QAbstractButton* forgotButton() const { return forgot_; }
  QAbstractButton* missingSignOutButton() const { return missingSignOut_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* signOutButton() const { return signOut_; }
  QLabel* missingText() const { return missingText_; }
  QLabel* confirmText() const { return confirmText_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh(ViewWatch& watch);
  void onChange(const QString& entered);
  void submit(QString pin);
  void tick();
  void showPanel(Panel panel);
  void signOut();

  ProviderContainer& container_;
  Clock& clock_;
  PinPad* pad_ = nullptr;
  QStackedLayout* panels_ = nullptr;
  QAbstractButton* forgot_ = nullptr;
  QLabel* missingText_ = nullptr;
  QAbstractButton* missingSignOut_ = nullptr;
  QLabel* confirmTitle_ = nullptr;
  QLabel* confirmText_ = nullptr;
  QLabel* confirmError_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  QAbstractButton* signOut_ = nullptr;
  bool confirming_ = false;
  bool signingOut_ = false;
  ViewWatch* watch_ = nullptr;
  QString entered_;
  bool wrong_ = false;
  bool checking_ = false;
  QString failure_;  // the text of a store failure, until the next digit
  Clock::TimerHandle timer_;
};

}  // namespace norvel
