#pragma once

// The data and storage pages on a signed-in stand-in account with three cached chats, in a
// window as the root view builds one: the storage destinations registered, the gallery written
// into a folder of the test (or refused), the settings in a file of the test.

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/storage_destinations.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "host/plugins/platform_plugins.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace norvel::testing {

struct StorageWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 900};
};

struct StorageWindow {
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kAnnChat = 100;
  static constexpr std::int64_t kGroupChat = 200;
  static constexpr std::int64_t kChannelChat = -1001;

  test::StandInAccounts td;
  QTemporaryDir home;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  velq::host::GallerySaverPlugin saver;

  explicit StorageWindow(StorageWindowOptions options = {}) {
    namespace si = stand_in;
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Me", .online = true});
    script.users = {si::user({.id = 10, .firstName = "Ann", .isContact = true})};
    script.chats = {si::chat({.id = kAnnChat, .type = si::chatTypePrivate(10), .title = "Ann", .order = 10}),
                    si::chat({.id = kGroupChat, .type = si::chatTypeBasicGroup(7), .title = "Family", .order = 9}),
                    si::chat({.id = kChannelChat, .type = si::chatTypeSupergroup(1, true), .title = "News", .order = 8})};
    account = td.startSignedIn(script);
    for (const si::Json& chat : script.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    auto table = std::make_shared<DestinationTable>();
    addStorageDestinations(*table);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(home.filePath("prefs.json"))),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    allowGallery(true);
    scope->services().gallerySaver = &saver;
    settle();
  }
  ~StorageWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // A gallery below a folder that can be written, or below a plain file (nothing can be made).
  void allowGallery(bool allowed) {
    if (allowed) {
      saver.setFolders(home.filePath("Pictures"), home.filePath("Videos"));
      return;
    }
    QFile blocker(home.filePath("blocker"));
    blocker.open(QIODevice::WriteOnly);
    saver.setFolders(home.filePath("blocker/Pictures"), home.filePath("blocker/Videos"));
  }

  template <typename Page>
  Page* open(Page* page) {
    spawn([](Navigator* n, QWidget* p) -> QCoro::Task<void> {
      auto pushing = n->push<bool>(p);
      co_await pushing;
    }(navigator, page), "open the page");
    settle();
    return page;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  void tap(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
  }
  QWidget* topDialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // Presses the open dialog's confirm or cancel button.
  void answerDialog(bool yes) {
    QWidget* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    // The buttons' row is cancel, then the confirm button (not always named).
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    QPushButton* button = dialog->findChild<QPushButton*>("confirm");
    if (yes && button == nullptr && !buttons.isEmpty()) button = buttons.last();
    if (!yes) button = buttons.isEmpty() || buttons.first()->objectName() == "confirm" ? nullptr : buttons.first();
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
  }
  void dismissDialog() {
    ASSERT_TRUE(navigator->topIsModal());
    navigator->removeRoute(navigator->top());
    settle();
  }
  // The notice on screen once the ones before it have left.
  QString toast() {
    td.clock.advance(std::chrono::milliseconds(400));
    settle();
    return snacks->currentText();
  }
  AppSettings settings() const { return container->read(settingsProvider); }
  static QString t(QStringView key) { return Strings(QStringLiteral("en")).t(key); }
  // Equal JSON objects, whatever the order of their keys.
  static bool sameJson(const stand_in::Json& a, const stand_in::Json& b) {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
  }
  static stand_in::TdStandIn& standIn() { return test::StandInAccounts::standIn(); }
  std::size_t sent(const std::string& type) const { return standIn().requests(0, type).size(); }
};

}  // namespace norvel::testing
