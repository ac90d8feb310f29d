#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace norvel {

class ProviderContainer;

// The passcode settings page: the lock's switch, and while the lock is on, changing the PIN,
// the auto-lock time and locking at once. Switching on asks twice for a new six-digit PIN;
// switching off and changing the PIN ask for the current one first. The switch follows the
// lock's state, so a cancelled or failed step leaves it where it was; store failures are shown
// as errors. Pushed on a navigator; UI thread only.
class PasscodeSettingsScreen final : public SettingsPage {
 public:
  // `context` is a view of the window the page opens in.
  PasscodeSettingsScreen(ProviderContainer& container, const QWidget* context);

  // The auto-lock choices in minutes, in the order the drop-down lists them.
  static const std::vector<int>& autoLockChoices();

  SettingsRow* lockSwitch() const { return switch_; }
  SettingsRow* changeRow() const { return change_; }
  SettingsRow* autoLockRow() const { return autoLock_; }
  SettingsRow* lockNowRow() const { return lockNow_; }

 private:
  QCoro::Task<void> toggle();
  QCoro::Task<void> changePin();
  QCoro::Task<void> chooseAutoLock();
  void lockNow();
  QCoro::Task<std::optional<QString>> askNewPin();
  QString autoLockLabel(int minutes) const;

  ProviderContainer& container_;
  Strings strings_;
  SettingsRow* switch_ = nullptr;
  QWidget* onlyWhenOn_ = nullptr;
  SettingsRow* change_ = nullptr;
  SettingsRow* autoLock_ = nullptr;
  SettingsRow* lockNow_ = nullptr;
  bool busy_ = false;
};

}  // namespace norvel
