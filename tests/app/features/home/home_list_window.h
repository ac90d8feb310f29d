#pragma once

#include "app/features/home/chat_list_view.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "fixtures/home_account.h"
#include "support/account_restart.h"
#include "support/chat_stand_in.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel::testing {

// The settings the shell reads, settable by a test (the hidden chats, the language).
class TestShellSettings final : public Notifier<ShellSettings> {
 public:
  void set(ShellSettings s) { setState(std::move(s)); }

 protected:
  ShellSettings build(Ref&) override { return {}; }
};
inline const NotifierProvider<TestShellSettings> testShellSettings("testShellSettings");

// A window on the home fixture: the signed-in account of the stand-in as the ready account,
// an AppScope on the stand-in's manual clock and a root navigator filling the window.
struct HomeListWindow {
  test::StandInAccounts td;
  fixtures::HomeAccount home;
  std::shared_ptr<Preferences> prefs;
  std::shared_ptr<TelegramAccount> account;
  // Takes the account away and gives it back, as while it starts again.
  test::AccountRestart restart;
  std::unique_ptr<ProviderContainer> container;
  // Ghost mode reaches the account as the program's account holder does it.
  ProviderContainer::Subscription ghostFollow;
  std::unique_ptr<QWidget> window;
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;

  // `script` runs after the fixture is installed and before the account starts (rules of
  // the test's own go there).
  explicit HomeListWindow(fixtures::HomeAccountOptions options = {}, std::function<void()> script = {},
                          std::vector<Override> more = {})
      : home(options) {
    // The settings record, on a preference file of the test's own. First in the list, so a
    // caller's own preference store (a later override) is the one the screens use.
    prefs = Preferences::open(td.folder.filePath(QStringLiteral("prefs.json")));
    more.insert(more.begin(), sharedPreferencesProvider.overrideWithValue(prefs));
    // A chat opens on the stand-in page unless the test gives a table of its own.
    more.insert(more.begin(), destinationTableProvider.overrideWithValue(test::chatStandInTable()));
    home.install(td.standIn());
    if (script) script();
    account = td.start();
    more.push_back(restart.ready(account));
    more.push_back(clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)));
    more.push_back(shellSettingsProvider.overrideWith([](Ref& ref) { return ref.watch(testShellSettings); }));
    container = std::make_unique<ProviderContainer>(std::move(more));
    ghostFollow = followGhostMode(*container, account);
    window = std::make_unique<QWidget>();
    scope = new AppScope(window.get(), *container, td.clock);
    navigator = new Navigator(window.get());
    scope->setRootNavigator(navigator);
  }
  ~HomeListWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  void resize(QSize size) {
    window->resize(size);
    navigator->setGeometry(QRect(QPoint(), size));
  }
  // Shows `page` as the root navigator's home in a window of `size` and lets it settle.
  template <typename W>
  W* show(W* page, QSize size = {480, 800}) {
    navigator->setHome(page);
    resize(size);
    window->show();
    settle();
    return page;
  }
  ChatListView* showList(const QString& key, bool archiveRow = false, QSize size = {480, 800}) {
    return show(new ChatListView(*container, key, archiveRow), size);
  }
  // Lets the stand-in answer, the merge timers fire and the rows settle, a few times over.
  void settle(int rounds = 6) {
    for (int i = 0; i < rounds; ++i) {
      test::StandInAccounts::settle();
      td.clock.advance(std::chrono::milliseconds(50));
      spinEvents(3);
    }
  }
  // The loadChats requests sent so far, by list key.
  std::vector<std::string> loadChatsLists() const {
    std::vector<std::string> keys;
    for (const auto& request : td.standIn().requests(0, "loadChats")) {
      const auto& list = request.request["chat_list"];
      const std::string type = list.value("@type", "");
      if (type == "chatListArchive") {
        keys.push_back("archive");
      } else if (type == "chatListFolder") {
        keys.push_back("folder:" + std::to_string(list.value("chat_folder_id", 0)));
      } else {
        keys.push_back("main");
      }
    }
    return keys;
  }
  void hide(std::vector<std::int64_t> ids) {
    ShellSettings s;
    s.hiddenChatIds = std::move(ids);
    container->notifier(testShellSettings).set(std::move(s));
  }
};

}  // namespace norvel::testing
