#pragma once

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/home/home_destinations.h"
#include "app/features/settings/privacy_destinations.h"
#include "app/features/settings/settings_destinations.h"
#include "app/core/secure_store.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/settings_notifier.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "app/widgets/widget_fixture.h"
#include "support/stand_in_accounts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A window as the root view builds one, on a signed-in stand-in account, with the program's
// settings and privacy destinations, each wrapped so that a test sees what a tap opened; a
// destination can be replaced by a test (a picker that answers at once, say).
namespace norvel::testing {

namespace si = stand_in;
using test::StandInAccounts;

struct PrivacyWindowOptions {
  const char* language = "en";
  bool dark = false;
  bool premium = false;
  QSize size = QSize(420, 860);
  std::vector<si::Json> users;
  std::vector<si::Json> chats;
};

struct PrivacyWindow {
  StandInAccounts td;
  QTemporaryDir prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  std::vector<QString> opened;
  std::vector<QVariantMap> openedParams;
  std::map<QString, std::function<std::optional<std::any>(const QVariantMap&)>> answers;

  // `script` is called with the stand-in before the account starts, to answer its requests.
  explicit PrivacyWindow(PrivacyWindowOptions options = {}, const std::function<void(si::TdStandIn&)>& script = {}) {
    si::ScriptedAccount account_;
    account_.me = si::user({.id = 1, .firstName = "Anvar", .phoneNumber = "998901234567", .isPremium = options.premium});
    account_.users = options.users;
    account_.chats = options.chats;
    account_.install(StandInAccounts::standIn());
    if (script) script(StandInAccounts::standIn());
    account = td.start();
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    addSettingsDestinations(*table);
    addPrivacyDestinations(*table);
    for (const QString& name : table->names()) {
      Destination destination = *table->find(name);
      if (!destination.build) continue;
      const auto build = destination.build;
      destination.build = [this, name, build](const DestinationRequest& request) {
        opened.push_back(name);
        openedParams.push_back(request.params);
        return build(request);
      };
      table->add(name, destination);
    }
    // Pickers a test answers without a page.
    for (const QString& picker : {QStringLiteral("contacts.pick_many"), QStringLiteral("contacts.pick_one")}) {
      Destination pick;
      pick.run = [this, picker](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
        opened.push_back(picker);
        const auto answer = answers.find(picker);
        if (answer == answers.end()) co_return std::nullopt;
        co_return answer->second(request.params);
      };
      table->add(picker, pick);
    }
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json"))),
        secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(std::make_shared<MemorySecureStore>())),
        clockProvider.overrideWithValue(&td.clock),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    settle();
  }
  ~PrivacyWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // Opens the destination `name` as a tap would and returns the page on top.
  QWidget* open(const char* name, QVariantMap params = {}) {
    spawn(discard(openDestination(navigator, QString::fromLatin1(name), std::move(params))), "open a page");
    settle();
    return navigator->top();
  }
  static QCoro::Task<void> discard(QCoro::Task<std::optional<std::any>> task) { co_await task; }

  static si::TdStandIn& standIn() { return StandInAccounts::standIn(); }
  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  static int sent(const std::string& type) { return static_cast<int>(standIn().requests(0, type).size()); }
  static si::Json last(const std::string& type) {
    const auto request = standIn().lastRequest(type);
    return request ? request->request : si::Json();
  }
  void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // The button of the dialog or sheet on top whose text is `text`.
  QAbstractButton* dialogButton(const QString& text) const {
    if (!navigator->topIsModal()) return nullptr;
    for (auto* b : navigator->top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  void dismissDialog() {
    ASSERT_TRUE(navigator->topIsModal());
    navigator->removeRoute(navigator->top());
    settle();
  }
  QString t(QStringView key, const Strings::Params& params = {}) const { return Strings(QStringLiteral("en")).t(key, params); }
};

// Answers every request of `types` with ok.
inline void answerOk(si::TdStandIn& standIn, std::initializer_list<const char*> types) {
  for (const char* type : types) standIn.on(type).answer(si::ok());
}

}  // namespace norvel::testing
