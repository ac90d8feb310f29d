#pragma once

// The paid-service pages on a signed-in stand-in account (the user 1 "Me", a channel "Club"
// (-100700) in the chat cache), in a window as the root view builds one: the home's and these
// pages' destinations registered, addresses handed to the system recorded instead of opened.

#include "app/core/async/task_helpers.h"
#include "app/features/home/home_destinations.h"
#include "app/features/links/link_services.h"
#include "app/features/premium/premium_destinations.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// An aggregate, so a test names just the fields it changes, as in {.dark = true}.
struct PremiumWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 860};
  bool premium = false;
  // The own user as the page reads it is not known yet.
  bool meUnknown = false;
};

struct PremiumWindow {
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kClub = -100700;

  // A preference file of its own: the link policy lives there.
  QTemporaryDir dir;
  // Members initialise in declaration order, so dir has to stay above this line.
  std::shared_ptr<Preferences> prefs = Preferences::open(dir.filePath(QStringLiteral("prefs.json")));
  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  DressedWindow parts;
  // Shared with the launch closure, which keeps its own reference and so does not depend on this
  // object's lifetime.
  std::shared_ptr<std::vector<QUrl>> launched = std::make_shared<std::vector<QUrl>>();

  // `script` answers the account's requests; it runs before the window is made.
  explicit PremiumWindow(PremiumWindowOptions options = {}, const std::function<void(si::TdStandIn&)>& script = {}) {
    si::ScriptedAccount scripted;
    scripted.me = si::user({.id = kMe, .firstName = "Me", .online = true, .isPremium = options.premium});
    scripted.chats = {si::chat({.id = kClub, .type = si::chatTypeSupergroup(700, true), .title = "Club", .order = 5})};
    account = td.startSignedIn(scripted);
    for (const Json& chat : scripted.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    // Runs after sign-in but before any widget exists, so its replies are in place for the first
    // page's requests.
    if (script) script(standIn());
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    addPremiumDestinations(*table);
    auto record = launched;
    std::vector<Override> overrides{
        accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(prefs),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table)),
        linkServicesProvider.overrideWith([record](Ref&) {
          LinkServices services = defaultLinkServices();
          // Returning true tells the caller the address was opened; the other services keep their
          // defaults.
          services.launch = [record](QWidget*, const QUrl& address, LaunchMode) {
            record->push_back(address);
            return true;
          };
          return services;
        })};
    // The account is still signed in as kMe; only meProvider yields null. Overrides must be added
    // before the list is moved below.
    if (options.meUnknown) overrides.push_back(meProvider.overrideWithValue(nullptr));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    parts = dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    settle();
  }
  ~PremiumWindow() {
    // Widgets go before the container they were dressed with, and the container before this
    // reference to the account. td outlives all three, as the container holds a raw pointer to its
    // clock.
    window.reset();
    container.reset();
    account.reset();
  }

  static si::TdStandIn& standIn() { return test::StandInAccounts::standIn(); }
  // Looks up English whatever options.language says.
  static QString t(QStringView key, const Strings::Params& params = {}) {
    return Strings(QStringLiteral("en")).t(key, params);
  }
  // Handling an event may send a request whose answer needs another round, so the two steps
  // alternate four times.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  Navigator* navigator() const { return parts.navigator; }
  QWidget* home() const { return parts.navigator->top(); }
  template <typename Page>
  Page* push(Page* page) {
    // The coroutine waits for the page's result, so it is spawned and push() returns with the page
    // still open. Navigator and page are parameters, not captures, because parameters live in the
    // coroutine frame after the lambda is gone.
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(parts.navigator, page),
        "open the page");
    settle();
    return page;
  }
  // Null when an ordinary page is on top.
  QWidget* topModal() const { return parts.navigator->topIsModal() ? parts.navigator->top() : nullptr; }
  template <typename T = QWidget>
  T* inModal(const QString& name) const {
    QWidget* top = topModal();
    return top != nullptr ? widgetOfType<T>(top, name) : nullptr;
  }
  // A failed assert leaves only this helper, not the calling test. Qt ignores click() on a
  // disabled button.
  void press(const char* name) {
    auto* button = inModal<QPushButton>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
    settle();
  }
  // The labels' texts of the dialog on top, joined.
  QString dialogText() const {
    QString text;
    if (QWidget* dialog = topModal()) {
      // The search is recursive and includes hidden labels; texts "A" and "B" give "A\nB\n".
      for (auto* label : dialog->findChildren<QLabel*>()) text += label->text() + QLatin1Char('\n');
    }
    return text;
  }
  void dismiss() {
    ASSERT_TRUE(parts.navigator->topIsModal());
    parts.navigator->maybePop();
    settle();
  }
  QString toast() const { return parts.snacks->currentText(); }
  std::size_t sent(const std::string& type) const { return standIn().requests(0, type).size(); }
  // Gives a default-constructed Json when no such request was sent.
  Json last(const std::string& type) const {
    const auto request = standIn().lastRequest(type);
    return request ? request->request : Json();
  }
};

}  // namespace norvel::testing
