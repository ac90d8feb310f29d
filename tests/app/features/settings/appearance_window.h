#pragma once

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/settings/appearance_destinations.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/wallpaper_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "support/route_log.h"
#include "support/stand_in_accounts.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;

struct AppearanceWindowOptions {
  const char* language = "en";
  bool dark = false;
  bool premium = false;
  QSize size = QSize(420, 900);
  std::vector<si::Json> chats;
  // Added after the window's own overrides, so a test can put in further providers without giving
  // up the defaults.
  std::vector<Override> overrides;
};

// A signed-in stand-in account in a window as the root view builds one (theme, texts, root
// navigator, snack bars, the window's manual clock), with the preferences in a temporary file,
// the wallpaper folder in another and the program's destination table (the settings ones and
// these pages). `open` pushes a page built on the window.
struct AppearanceWindow {
  static constexpr std::int64_t kMe = 1;

  // Declared first and so destroyed last: the container, the scope and the snack bars all use its
  // clock.
  test::StandInAccounts td;
  QTemporaryDir prefsDir;
  QTemporaryDir wallpapers;
  std::shared_ptr<Preferences> prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // These three are plain pointers to objects living in the widget tree under `window`; they
  // dangle once `window` is reset.
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // The pages opened, with their routes.
  test::RouteLog opened;

  explicit AppearanceWindow(AppearanceWindowOptions options = {}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Anvar", .isPremium = options.premium});
    script.chats = options.chats;
    account = td.startSignedIn(script);
    prefs = Preferences::open(prefsDir.filePath(QStringLiteral("prefs.json")));
    auto table = std::make_shared<DestinationTable>();
    addSettingsDestinations(*table);
    addAppearanceDestinations(*table);
    // The clock provider, the scope and the snack bars share `td.clock`, so moving that one clock
    // moves time for all of them.
    std::vector<Override> overrides = {
        accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(prefs),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        wallpaperFolderProvider.overrideWithValue(wallpapers.path()),
        destinationTableProvider.overrideWithValue(opened.record(*table))};
    for (Override& o : options.overrides) overrides.push_back(std::move(o));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    scope = new AppScope(window.get(), *container, td.clock);
    // Needs both the window and the scope, so it can't run before the scope is made.
    setTheme(options.dark);
    scope->setStrings(Strings(QString::fromLatin1(options.language)));
    navigator = new Navigator;
    // An empty page at the bottom of the stack, so that a page under test is pushed over
    // something.
    navigator->setHome(new QWidget);
    scope->setRootNavigator(navigator);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    window->resize(options.size);
    window->show();
    settle();
  }
  // Widgets go first because they reach into the container through the scope; the container goes
  // next, and the account it was given last.
  ~AppearanceWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // May be called again in the middle of a test: the window's style and the scope's theme are set
  // together so that they agree.
  void setTheme(bool dark) {
    const Theme theme =
        buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
  }

  // Pushes `route` as a tap would and gives its page.
  template <typename Page, RouteType Route>
  Page* open(Route route) {
    // Spawned and not awaited, so the test goes on while the page is open.
    spawn(openerOf(std::move(route)).open(navigator), "open the page");
    settle();
    // Null when the top route is not a `Page`, for example when a modal covers it, so callers
    // should check the result.
    return dynamic_cast<Page*>(navigator->top());
  }

  // The account's pending work is settled before the event loop spins, so that widget events it
  // queued are handled too.
  void settle() {
    test::StandInAccounts::settle();
    spinEvents();
  }
  void apply(const si::Json& update) {
    test::StandInAccounts::apply(*account, update);
    settle();
  }
  // A null point means the centre. QPoint(0, 0) is null as well, so the exact top-left corner
  // can't be asked for. On a null widget the ASSERT leaves just this helper, and the test
  // continues.
  void tap(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    settle();
  }
  // The reply is copied into the handler and ignores the request, so repeated requests of this
  // type get the same answer.
  static void answer(const char* type, si::Json json = {{"@type", "ok"}}) {
    test::StandInAccounts::standIn().handle(type,
                                            [json](int, const si::Json&) -> std::optional<si::Json> { return json; });
  }
  static void refuse(const char* type, const char* message = "CHAT_NOT_MODIFIED") {
    answer(type, {{"@type", "error"}, {"code", 400}, {"message", message}});
  }
  // Asks the log from index 0, so requests sent while the window was being built are counted too.
  std::vector<si::Json> sent(const std::string& type) const {
    std::vector<si::Json> out;
    for (const auto& r : test::StandInAccounts::standIn().requests(0, type)) out.push_back(r.request);
    return out;
  }
  // A snapshot by value; read it again after a change.
  AppSettings settings() const { return container->read(settingsProvider); }
  SettingsNotifier& notifier() { return container->notifier(settingsProvider); }
  // Looks up English whatever `options.language` says, so compare with it just in windows built in
  // English.
  QString t(QStringView key) const { return Strings(QStringLiteral("en")).t(key); }
  // Matches the whole text, on the top route alone. Null means either that no modal is on top or
  // that it has no such button.
  QAbstractButton* dialogButton(const QString& text) const {
    if (!navigator->topIsModal()) return nullptr;
    for (auto* b : navigator->top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
};

}  // namespace norvel::testing
