#pragma once

#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "app/core/theme.h"
#include "app/features/lock/app_lock_gate.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/holder_container.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "support/await_task.h"
#include "support/render_png.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace norvel::testing {

// A window as the root view builds one, in English, on a manual clock, with the app lock over
// a preference file and a secure store in memory: an AppScope, a root navigator with a home
// page inside the AppLockGate, and a snack-bar host.
struct LockWindow {
  ManualClock clock;
  QTemporaryDir dir;
  std::shared_ptr<Preferences> prefs = Preferences::open(dir.filePath("prefs.json"));
  std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  QWidget* home = nullptr;
  SnackBarHost* snacks = nullptr;
  AppLockGate* gate = nullptr;
  // Makes the desktop session's watch the gate is given at every start; none by default.
  std::function<std::unique_ptr<DesktopSessionWatch>(Clock&)> makeSession;
  // Further holders put in place at every start (the stored account slots, say).
  std::vector<Override> extra;

  // `prepare` runs on the stores before the window exists (a PIN set in a program run before).
  explicit LockWindow(bool dark = false, std::function<void(LockWindow&)> prepare = {}) {
    prefs->setString(settings_keys::locale, QStringLiteral("en"));
    if (prepare) prepare(*this);
    open(dark);
  }
  ~LockWindow() { close(); }

  void close() {
    window.reset();
    container.reset();
  }
  // A new start of the program over the same stores.
  void open(bool dark = false) {
    close();
    std::vector<Override> overrides{
        sharedPreferencesProvider.overrideWithValue(prefs),
        clockProvider.overrideWithValue(&clock),
        secureStoreProvider.overrideWithValue(store),
    };
    for (const Override& one : extra) overrides.push_back(one);
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    window = std::make_unique<QWidget>();
    scope = new AppScope(window.get(), *container, clock);
    const Theme theme =
        buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
    scope->setStrings(Strings(QStringLiteral("en")));
    navigator = new Navigator;
    home = new QWidget;
    home->setObjectName("home");
    navigator->setHome(home);
    scope->setRootNavigator(navigator);
    gate = new AppLockGate(navigator, *container, clock, window.get(), makeSession ? makeSession(clock) : nullptr);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate);
    snacks = new SnackBarHost(window.get(), clock);
    scope->setSnackBarHost(snacks);
    installEscapeShortcut(window.get(), [this] { navigator->maybePop(); });
    window->resize(420, 760);
    window->show();
    spinEvents();
  }

  // What the root view does when the theme changes while the window is open.
  void switchTheme(bool dark) {
    const Theme theme =
        buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
    spinEvents();
  }

  AppLockNotifier& lock() { return container->notifier(appLockProvider); }
  AppLockState state() { return container->read(appLockProvider); }
  Strings strings() const { return Strings(QStringLiteral("en")); }

  // Waits (on the real event loop) until `done` holds, for PBKDF2 on its worker.
  template <typename F>
  bool waitFor(F done, int ms = 10000) {
    return QTest::qWaitFor([&] { return done(); }, ms);
  }
};

// Clicks the keys of `digits` on a pad.
template <typename Pad>
void typeDigits(Pad* pad, const QString& digits) {
  for (QChar c : digits) QTest::mouseClick(pad->key(c), Qt::LeftButton);
}

}  // namespace norvel::testing
