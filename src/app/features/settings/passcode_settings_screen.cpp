/*
 * Drives the app lock from one settings page. Taps start coroutines that push PIN pages or a
 * picker, wait for the answer and hand it to the lock's notifier; none of them sets the switch
 * directly. A ViewWatch on the lock state redraws the switch, the auto-lock text and the group
 * below, so the display follows the state. Switching the lock and changing the PIN share `busy_`,
 * which lets one of them run at a time. Because the page can close during a wait, each coroutine
 * checks it before using it again.
 */
#include "app/features/settings/passcode_settings_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/lock/check_current_passcode.h"
#include "app/features/lock/pin_entry_screen.h"
#include "app/state/app_lock_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/view_watch.h"

#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Both PIN pages of askNewPin take this length, so the repeat has as many digits as the first
// entry.
constexpr int kNewPinDigits = 6;

// Without a scope or a snack bar host around `context` the text is dropped silently.
void notice(const QWidget* context, const QString& text) {
  if (AppScope* scope = AppScope::of(context); scope && scope->snackBarHost()) scope->snackBarHost()->show(text);
}

}  // namespace

// Zero stands for locking at once and has its own label; the other values are whole minutes, so
// 300 is five hours.
const std::vector<int>& PasscodeSettingsScreen::autoLockChoices() {
  static const std::vector<int> choices = {0, 1, 5, 60, 300};
  return choices;
}

PasscodeSettingsScreen::PasscodeSettingsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"passcode_lock", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.passcodeSettings"));
  const Strings strings = stringsOf(context);
  switch_ = new SettingsRow(strings, u"passcode_lock", u"passcode_hint", SettingsRow::Trailing::Switch);
  // The handler leaves the switch as it is. A cancelled PIN page therefore needs no undoing, since
  // the lock state did not change.
  switch_->setHandler([this] { spawn(toggle(), "passcode switch"); });
  body()->insertWidget(0, new SettingsGroup(QString(), {switch_}));

  change_ = new SettingsRow(strings, u"passcode_change", nullptr, SettingsRow::Trailing::Chevron);
  change_->setHandler([this] { spawn(changePin(), "passcode change"); });
  autoLock_ = new SettingsRow(strings, u"passcode_auto_lock", nullptr, SettingsRow::Trailing::Chevron);
  autoLock_->setHandler([this] { spawn(chooseAutoLock(), "passcode auto-lock"); });
  lockNow_ = new SettingsRow(strings, u"passcode_lock_now", nullptr, SettingsRow::Trailing::None);
  lockNow_->setHandler([this] { lockNow(); });
  onlyWhenOn_ = new SettingsGroup(QString(), {change_, autoLock_, lockNow_});
  body()->insertWidget(1, onlyWhenOn_);

  // This is the one place that writes the lock state into the widgets. The three rows share one
  // group, so a single call hides or shows them together.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AppLockState state = w.watch(appLockProvider);
    switch_->setOn(state.enabled);
    onlyWhenOn_->setVisible(state.enabled);
    autoLock_->setSubtitle(autoLockLabel(state.autoLockMinutes));
  });
}

// Zero gets a text of its own because "after 0 minutes" would read oddly; 5 is put into the text's
// `n` placeholder.
QString PasscodeSettingsScreen::autoLockLabel(int minutes) const {
  if (minutes == 0) return strings_.t(u"passcode_immediately");
  return strings_.t(u"passcode_after_minutes", {{QStringLiteral("n"), QString::number(minutes)}});
}

// Gives a PIN only when both entries were made, they match and this page is still shown. A missing
// navigator, a cancelled entry or a mismatch gives nothing, so callers need just one check.
QCoro::Task<std::optional<QString>> PasscodeSettingsScreen::askNewPin() {
  QPointer<QWidget> self(this);
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) co_return std::nullopt;
  auto first = navigator->push<QString>(new PinEntryScreen(QStringLiteral("passcode_new"), kNewPinDigits));
  const std::optional<QString> pin = co_await first;
  // The page may have closed during the wait, and the second entry is pushed on a navigator found
  // through it, so this is checked before going on.
  if (!pin || !isStillShown(self)) co_return std::nullopt;
  auto second = navigator->push<QString>(new PinEntryScreen(QStringLiteral("passcode_repeat"), kNewPinDigits));
  const std::optional<QString> repeated = co_await second;
  if (!repeated || !isStillShown(self)) co_return std::nullopt;
  // A mismatch ends the whole request after the notice; the user starts again with the first
  // entry.
  if (*pin != *repeated) {
    notice(self, stringsOf(self).t(u"passcode_mismatch"));
    co_return std::nullopt;
  }
  co_return pin;
}

QCoro::Task<void> PasscodeSettingsScreen::toggle() {
  // A second tap while a PIN page is open or the store is working is ignored rather than queued.
  if (busy_) co_return;
  busy_ = true;
  QPointer<QWidget> self(this);
  // Taken before the first wait, so the later calls to the notifier don't reach through `this`,
  // which may be gone by then.
  ProviderContainer& container = container_;
  try {
    if (!container.read(appLockProvider).enabled) {
      auto asking = askNewPin();
      const std::optional<QString> pin = co_await asking;
      if (pin) {
        auto enabling = container.notifier(appLockProvider).enable(*pin);
        co_await enabling;
      }
    } else {
      auto checking = checkCurrentPasscode(this, container);
      if (co_await checking) {
        auto disabling = container.notifier(appLockProvider).disable();
        co_await disabling;
      }
    }
  } catch (...) {
    debugLog("passcode settings: changing the lock failed");
    if (isStillShown(self)) showError(self, std::current_exception());
  }
  // Reached after success, cancelling and failure alike; the flag is a member, so it is touched
  // only while the page exists.
  if (self) busy_ = false;
}

// Asks for the current PIN, then for a new one, and stores it with the same `enable` call that
// switches the lock on. The lock isn't disabled in between, so cancelling the new entry leaves the
// old PIN in force.
QCoro::Task<void> PasscodeSettingsScreen::changePin() {
  if (busy_) co_return;
  busy_ = true;
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  try {
    auto checking = checkCurrentPasscode(this, container);
    // askNewPin is a member that uses the page at once, so the page must have outlived the check.
    if (co_await checking && isStillShown(self)) {
      auto asking = askNewPin();
      const std::optional<QString> pin = co_await asking;
      if (pin) {
        auto enabling = container.notifier(appLockProvider).enable(*pin);
        co_await enabling;
      }
    }
  } catch (...) {
    debugLog("passcode settings: changing the pin failed");
    if (isStillShown(self)) showError(self, std::current_exception());
  }
  if (self) busy_ = false;
}

QCoro::Task<void> PasscodeSettingsScreen::chooseAutoLock() {
  QPointer<QWidget> self(this);
  std::vector<std::pair<int, QString>> options;
  for (int minutes : autoLockChoices()) options.emplace_back(minutes, autoLockLabel(minutes));
  ProviderContainer& container = container_;
  auto picking = pickOption<int>(this, stringsOf(this).t(u"passcode_auto_lock"), options,
                                 container.read(appLockProvider).autoLockMinutes);
  const std::optional<int> chosen = co_await picking;
  // A dismissed picker gives no value and leaves the time unchanged. Testing `chosen` itself
  // matters because 0 is a valid choice.
  if (chosen && isStillShown(self)) container.notifier(appLockProvider).setAutoLock(*chosen);
}

void PasscodeSettingsScreen::lockNow() {
  // Back to the first page first, so the page is not there again after unlocking.
  if (Navigator* navigator = Navigator::of(this)) navigator->popToHome();
  // The page's nearest navigator and the window's root one can differ, so both are taken back to
  // their first page.
  if (AppScope* scope = AppScope::of(this); scope && scope->rootNavigator()) scope->rootNavigator()->popToHome();
  container_.notifier(appLockProvider).lockNow();
}

}  // namespace norvel
