#pragma once

// A screen's test window: a signed-in stand-in account in a window as the root view builds one
// (theme, texts, root navigator, snack bars, the manual clock), the preferences in a temporary
// file, and the program's table of destinations with the ones the test names; every opening of a
// destination and every address handed to the desktop is recorded. Feature windows build on it
// with their own account data and overrides instead of copying it.

#include "app/core/async/task_helpers.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "support/render_png.h"
#include "support/route_log.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel::testing {

struct ScreenWindow;

struct ScreenWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 860};
  // What the signed-in account knows when it starts; the own user is "Anvar" (1) unless set.
  stand_in::ScriptedAccount account;
  // Registers the feature's destinations (the program's own table starts empty).
  std::function<void(DestinationTable&)> destinations;
  // Answers for the requests the account sends while it starts (after the account's own, which
  // they replace).
  std::function<void(stand_in::TdStandIn&)> beforeStart;
  // Answers of the stand-in, registered once the account has started and before the window is made.
  std::function<void(stand_in::TdStandIn&)> script;
  // Overrides added to the window's container; called once the account has started, so they may
  // use the window's account, clock and secure store.
  std::function<void(ScreenWindow&, std::vector<Override>&)> provide;
  // How many rounds of stand-in answers and events `settle` lets run.
  int settleRounds = 4;
};

struct ScreenWindow {
  static constexpr std::int64_t kMe = 1;

  test::StandInAccounts td;
  QTemporaryDir prefsDir;
  std::shared_ptr<Preferences> prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  // Ghost mode reaches the account as the program's account holder does it.
  ProviderContainer::Subscription ghostFollow;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // The pages opened, in order, with their routes.
  test::RouteLog opened;
  // The addresses handed to the desktop (links opened outside the program).
  std::vector<QUrl> launched;

  explicit ScreenWindow(ScreenWindowOptions options = {}) : settleRounds_(options.settleRounds) {
    stand_in::ScriptedAccount scripted = std::move(options.account);
    if (scripted.me.is_null()) scripted.me = stand_in::user({.id = kMe, .firstName = "Anvar", .online = true});
    scripted.install(standIn());
    if (options.beforeStart) options.beforeStart(standIn());
    account = td.start();
    for (const stand_in::Json& chat : scripted.chats)
      test::StandInAccounts::apply(*account, stand_in::updateNewChat(chat));
    if (options.script) options.script(standIn());
    prefs = Preferences::open(prefsDir.filePath(QStringLiteral("prefs.json")));

    auto table = std::make_shared<DestinationTable>();
    if (options.destinations) options.destinations(*table);
    std::vector<Override> overrides{
        accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(prefs),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        destinationTableProvider.overrideWithValue(opened.record(*table))};
    if (options.provide) options.provide(*this, overrides);
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    ghostFollow = followGhostMode(*container, account);

    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    scope->services().openUrl = [this](const QUrl& url) { launched.push_back(url); };
    scope->services().handoff.launch = [this](const QUrl& url) {
      launched.push_back(url);
      return true;
    };
    settle();
  }
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;
  ~ScreenWindow() {
    // The pages go before the holders they watch, the holders before the account.
    window.reset();
    container.reset();
    account.reset();
  }

  static stand_in::TdStandIn& standIn() { return test::StandInAccounts::standIn(); }
  static QString t(QStringView key, const Strings::Params& params = {}) {
    return Strings(QStringLiteral("en")).t(key, params);
  }

  // Lets the stand-in's answers and the events they cause run out.
  void settle() {
    for (int i = 0; i < settleRounds_; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  void advance(std::chrono::milliseconds by) {
    td.clock.advance(by);
    settle();
  }
  // Runs the event loop until `done` holds (for answers that come over real sockets, such as a
  // loopback server's); false when it did not within `timeoutMs`.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      test::StandInAccounts::settle();
    }
    settle();
    return true;
  }

  // Pushes `page` as a page of the root navigator.
  template <typename Page>
  Page* push(Page* page) {
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "open the page");
    settle();
    return page;
  }
  // Opens `route` as a tap would and gives the page on top as a `Page`.
  template <typename Page = QWidget, RouteType Route>
  Page* open(Route route) {
    spawn(openerOf(std::move(route)).open(navigator), "open a destination");
    settle();
    return dynamic_cast<Page*>(navigator->top());
  }
  // Starts a flow and lets it run up to its first dialog.
  void run(QCoro::Task<void>&& task) {
    spawn(std::move(task), "a test flow");
    settle();
  }

  void tap(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    settle();
  }
  // The first widget under `parent` that is a T named `name` (any name when empty).
  template <typename T>
  static T* childOf(const QWidget* parent, const QString& name = {}) {
    for (QWidget* child : parent->findChildren<QWidget*>(name)) {
      if (auto* typed = dynamic_cast<T*>(child)) return typed;
    }
    return nullptr;
  }

  QWidget* topModal() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // The message of the dialog on top: its labels' texts, a line each.
  QString dialogText() const {
    QString text;
    if (QWidget* dialog = topModal()) {
      for (auto* label : dialog->findChildren<QLabel*>()) text += label->text() + QLatin1Char('\n');
    }
    return text;
  }
  // Presses the confirming (last) or the cancelling (first) button of the dialog on top.
  void answerDialog(bool yes) {
    QWidget* dialog = topModal();
    ASSERT_NE(dialog, nullptr);
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    (yes ? buttons.last() : buttons.first())->click();
    settle();
  }
  // Types `text` into the prompt on top and confirms it.
  void answerPrompt(const QString& text) {
    QWidget* dialog = topModal();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->setText(text);
    answerDialog(true);
  }
  // Closes the sheet or dialog on top without a choice.
  void dismiss() {
    ASSERT_TRUE(navigator->topIsModal());
    navigator->removeRoute(navigator->top());
    settle();
  }
  // The snack bar's text once it has come up.
  QString toast() {
    td.clock.advance(std::chrono::milliseconds(400));
    settle();
    return snacks->currentText();
  }

  // The requests of `type` the account has sent, and the newest of them (null when none).
  std::size_t sent(const std::string& type) const { return standIn().requests(0, type).size(); }
  stand_in::Json last(const std::string& type) const {
    const auto request = standIn().lastRequest(type);
    return request ? request->request : stand_in::Json();
  }

 private:
  int settleRounds_;
};

// Every language, theme and width a screen's picture is taken in.
struct PictureCase {
  const char* language;
  bool dark;
  QSize size;
};
inline std::vector<PictureCase> pictureCases(QSize narrow = {380, 820}, QSize wide = {1200, 800}) {
  std::vector<PictureCase> out;
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {narrow, wide}) out.push_back({language, dark, size});
    }
  }
  return out;
}

}  // namespace norvel::testing
