#include "app/features/lock/check_current_passcode.h"

#include "app/core/async/clock.h"
#include "app/core/async/debug_log.h"
#include "app/features/lock/pin_entry_screen.h"
#include "app/state/app_lock_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"

#include <QPointer>

namespace norvel {

namespace {

// A plain notice at the bottom of the window.
void notice(const QWidget* context, const QString& text) {
  if (AppScope* scope = AppScope::of(context); scope && scope->snackBarHost()) scope->snackBarHost()->show(text);
}

}  // namespace

QCoro::Task<bool> checkCurrentPasscode(QWidget* context, ProviderContainer& container) {
  QPointer<QWidget> view(context);
  AppLockNotifier& lock = container.notifier(appLockProvider);
  const AppLockState state = container.read(appLockProvider);
  if (lock.coolingDown()) {
    const std::int64_t left = std::chrono::duration_cast<std::chrono::seconds>(lock.lockoutLeft()).count();
    notice(context, stringsOf(context).t(u"passcode_wait", {{QStringLiteral("seconds"), QString::number(left)}}));
    co_return false;
  }
  Navigator* navigator = Navigator::of(context);
  if (navigator == nullptr) co_return false;
  auto asking = navigator->push<QString>(new PinEntryScreen(QStringLiteral("passcode_enter"), state.pinLength));
  const std::optional<QString> pin = co_await asking;
  if (!pin) co_return false;
  bool ok = false;
  try {
    auto verifying = container.notifier(appLockProvider).verify(*pin);
    ok = co_await verifying;
  } catch (...) {
    debugLog("app lock: checking the pin failed");
    if (isStillShown(view)) showError(view, std::current_exception());
    co_return false;
  }
  if (!ok && isStillShown(view)) notice(view, stringsOf(view).t(u"passcode_wrong"));
  co_return ok;
}

}  // namespace norvel
